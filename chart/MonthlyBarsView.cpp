/*
 * Paints one bar per month, scaled against the largest count, or a placeholder text with the
 * reason when there are no months. setMonths and setUnknown each clear the state the other one
 * sets. Both then refresh the accessible description and the tool tip and schedule a repaint.
 * figuresText builds the month-by-month text that screen readers and the tool tip receive, with
 * counts formatted by the default locale.
 */
#include "chart/MonthlyBarsView.h"

#include "results/SignalColumns.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kBar(0x3b, 0x7d, 0xd8);
const QColor kAxis(0x9a, 0xa3, 0xad);
const QColor kText(0x3c, 0x44, 0x50);
constexpr double kPadding = 8;

} // namespace

MonthlyBarsView::MonthlyBarsView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Monthly searches"));
    setFocusPolicy(Qt::StrongFocus); // the figures are read out when it has focus
    setMinimumSize(minimumSizeHint());
}

void MonthlyBarsView::setMonths(const std::vector<MonthSearches>& months) {
    months_ = months;
    // After setMonths with an empty vector, the placeholder shows an empty reason.
    unknownWhy_.clear();
    setAccessibleDescription(figuresText());
    setToolTip(figuresText());
    update();
}

void MonthlyBarsView::setUnknown(const QString& why) {
    months_.clear();
    unknownWhy_ = why;
    setAccessibleDescription(QStringLiteral("Unknown: ") + why);
    setToolTip(accessibleDescription());
    update();
}

QString MonthlyBarsView::figuresText() const {
    QStringList parts;
    // A default-constructed QLocale uses the application's default locale, so a count can come out
    // with digit grouping, such as "12,345".
    const QLocale locale;
    for (const MonthSearches& month : months_)
        parts.append(MonthCaption(month.index()) + QStringLiteral(": ") +
                     locale.toString(month.searches));
    return parts.join(QStringLiteral("; "));
}

void MonthlyBarsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetricsF metrics(font());
    if (months_.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Monthly searches unknown: ") + unknownWhy_);
        return;
    }
    // Room under the plot for two text lines, the month name and the year, plus a 4 px gap.
    const double labels = metrics.height() * 2 + 4;
    const QRectF plot = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding - labels);
    // Starting at 1 avoids dividing by zero when every month is 0 or negative; all bars are then 0
    // high.
    long long highest = 1;
    for (const MonthSearches& month : months_)
        highest = std::max(highest, month.searches);
    // Each bar fills the middle 70% of its slot. A 400 px plot with 12 months gives slots of 33.3
    // px and bars 23.3 px wide.
    const double slot = plot.width() / double(months_.size());
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < months_.size(); ++i) {
        const MonthSearches& month = months_[i];
        const double height =
            plot.height() * double(std::max(0LL, month.searches)) / double(highest);
        const double left = plot.left() + slot * double(i);
        painter.fillRect(QRectF(left + slot * 0.15, plot.bottom() - height, slot * 0.7, height),
                         kBar);
        const QString caption = MonthCaption(month.index());
        painter.setPen(kText);
        painter.drawText(QRectF(left, plot.bottom() + 2, slot, metrics.height()), Qt::AlignCenter,
                         caption.left(3));
        // The year under the first bar and under each January, so the months never read as one
        // year when they span two.
        if (i == 0 || month.month == 1)
            painter.drawText(
                QRectF(left, plot.bottom() + 2 + metrics.height(), slot, metrics.height()),
                Qt::AlignCenter, QString::number(month.year));
    }
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // The dotted frame shows keyboard focus, which the widget can take because the constructor
    // sets StrongFocus.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
