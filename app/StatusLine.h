#pragma once

#include <QStaticText>
#include <QString>
#include <QWidget>

// The status bar's one text. A status change only stores the text, tells assistive technology
// and marks the widget for the next repaint: the size never depends on the text, so a change
// lays nothing out again, and the text is shaped once per change, at the next paint.
//
// Assistive technology reads the message itself as the control's name (a screen reader says
// "Research Done!", not "Status"); the description says what the control is.
class StatusLine : public QWidget {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted at once by setText, after assistive technology has been told.
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QStaticText shaped_;
};
