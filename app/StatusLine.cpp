/*
 * Draws the status text from a pre-shaped static text and shows it to assistive technology through
 * a factory installed once per process. setText stores the text, reshapes it, schedules a repaint
 * and raises a name-change event before it emits textChanged. paintEvent only draws the cached
 * shape, centred vertically in the contents rectangle.
 */
#include "app/StatusLine.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

const char* const kDescription = "Status";

// What a screen reader is told about the status line: static text whose name is the message.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto* line = static_cast<const StatusLine*>(widget());
        switch (kind) {
        case QAccessible::Name:
        case QAccessible::Value:
            return line->text();
        case QAccessible::Description:
            return QString::fromLatin1(kDescription);
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

// Answers only for widgets whose class name is StatusLine. For any other object it returns
// nullptr, so Qt's other factories and its defaults serve them.
QAccessibleInterface* MakeStatusLineAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<StatusLine*>(object));
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    // The function-local static runs the lambda on the first construction only, so the factory is
    // installed once however many status lines exist.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&MakeStatusLineAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setAccessibleDescription(QString::fromLatin1(kDescription));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    shaped_.setTextFormat(Qt::PlainText);
    shaped_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void StatusLine::setText(const QString& text) {
    // Equal text returns here, so a repeated message causes no repaint, no accessibility event and
    // no textChanged signal.
    if (text == text_)
        return;
    text_ = text;
    shaped_.setText(text_);
    update();
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    emit textChanged(text_);
}

QSize StatusLine::sizeHint() const {
    return {100, fontMetrics().height()};
}

QSize StatusLine::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // For example, a contents height of 19 and a font height of 13 give a top of area.top() + 3.
    const int top = area.top() + (area.height() - fontMetrics().height()) / 2;
    painter.setClipRect(area);
    // StatusBarRoom assumes this 2-pixel indent (kStatusTextIndent) when it measures the room the
    // text needs, so the two values must change together.
    painter.drawStaticText(QPoint(area.left() + 2, top), shaped_);
}
