/*
 * Draws the demand-and-supply scatter map. Demand runs along a horizontal log axis and supply up a
 * vertical one, with a colour legend for profitability or trend, the points, and rings for the
 * hovered and selected points. plotArea reserves margins for axis labels, captions and the legend.
 * position converts a point through the scene's axes into that rectangle, so the same pair gives
 * the drawn geometry. paint draws the background, captions, axes, hint, points, marks and legend
 * in that order, inside one painter save and restore. On raster devices, points are stamped from
 * sprites cached per radius and pixel ratio; other engines get true ellipses.
 */
#include "chart/OpportunityMapPainter.h"

#include "chart/ProfitabilityColours.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Shades 0 to 255 cover the colour scale. Slot 256 holds the grey used for unrated points, so each
// sprite set has 257 slots.
constexpr int kShades = 256;           // steps of the colour scale drawn as pictures
constexpr int kUnratedShade = kShades; // the last picture: the grey of unrated points
constexpr double kOuterPadding = 12;
constexpr double kTickLength = 5;
constexpr double kLegendBarWidth = 12;
constexpr double kLegendGap = 22;

const QColor kBackground(0xff, 0xff, 0xff);
const QColor kPlotBackground(0xfb, 0xfc, 0xfd);
const QColor kGrid(0xe6, 0xe9, 0xee);
const QColor kAxis(0x9a, 0xa3, 0xad);
const QColor kText(0x3c, 0x44, 0x50);
const QColor kQuietText(0x8a, 0x94, 0xa0);
const QColor kMark(0x11, 0x16, 0x1c);

const char* const kDemandTitle = "Demand (searches)";
const char* const kSupplyTitle = "Supply (pages)";
const char* const kLegendTitle = "Profitability";
const char* const kTrendLegendTitle = "Trend";
const char* const kUnratedLabel = "not rated";
const char* const kTrendUnknownLabel = "trend unknown";
const char* const kBestNiches = "best niches";
const char* const kNothingToPlot = "No rows with a readable Demand and Supply yet";

int ShadeOf(double fraction) {
    // NaN marks an unrated point.
    if (std::isnan(fraction))
        return kUnratedShade;
    // Rounds to the nearest of 256 shades: 0.5 gives 0.5 * 255 + 0.5 = 128. Out-of-range fractions
    // are held to 0 or 255.
    return std::clamp(static_cast<int>(fraction * (kShades - 1) + 0.5), 0, kShades - 1);
}

QColor ColourOfShade(int shade) {
    return shade == kUnratedShade ? ProfitabilityColours::unrated()
                                  : ProfitabilityColours::at(double(shade) / (kShades - 1));
}

// Points grow fainter as they grow many, so that dense clouds show their density.
int PointAlpha(double radius) {
    // With the radii from pointRadius, 4.5 gives 235, 3.5 gives 215, and 2.8 and 2.3 both give
    // 190.
    return radius >= 4 ? 235 : radius >= 3 ? 215 : 190;
}

double WidestLabel(const QFontMetricsF& metrics, const std::vector<LogAxis::Tick>& ticks) {
    double widest = 0;
    for (const LogAxis::Tick& tick : ticks)
        widest = std::max(widest, metrics.horizontalAdvance(tick.label));
    return widest;
}

// Labels every Step-th decade so that neighbouring labels keep apart by at least Room pixels.
int LabelStep(const LogAxis& axis, double length, double room) {
    // A LogAxis labels every decade boundary, so it has one more label than decades. With 6
    // decades, a length of 300 and a room of 50, ceil(7 * 50 / 300) = 2, so every second decade is
    // labelled.
    const int labels = axis.decades() + 1;
    if (length <= 0)
        return 1;
    return std::max(1, static_cast<int>(std::ceil(labels * room / length)));
}

double LegendWidth(const QFontMetricsF& metrics) {
    // The legend is made wide enough for the widest sample label it may show.
    const double labels =
        std::max({metrics.horizontalAdvance(QStringLiteral("100k")),
                  metrics.horizontalAdvance(QStringLiteral("0.001")),
                  metrics.horizontalAdvance(QLatin1String(kTrendUnknownLabel)) - kLegendBarWidth});
    return kLegendGap + kLegendBarWidth + 6 + labels;
}

void DrawCaptions(QPainter& painter, const QRectF& area, const QFont& font,
                  const OpportunityMapPainter::Captions& captions) {
    const QFontMetricsF metrics(font);
    if (!captions.title.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        // The title is drawn 1.25 times larger, while its box height comes from the unscaled
        // metrics.
        bold.setPointSizeF(font.pointSizeF() * 1.25);
        painter.setFont(bold);
        painter.setPen(kText);
        painter.drawText(QRectF(area.left() + kOuterPadding, area.top() + kOuterPadding / 2,
                                area.width() - 2 * kOuterPadding, metrics.height() * 1.6),
                         Qt::AlignLeft | Qt::AlignVCenter, captions.title);
        painter.setFont(font);
    }
    if (!captions.footer.isEmpty()) {
        painter.setPen(kQuietText);
        painter.drawText(QRectF(area.left() + kOuterPadding,
                                area.bottom() - kOuterPadding / 2 - metrics.height() * 1.4,
                                area.width() - 2 * kOuterPadding, metrics.height() * 1.4),
                         Qt::AlignLeft | Qt::AlignVCenter, captions.footer);
    }
}

void DrawHorizontalAxis(QPainter& painter, const LogAxis& axis, const QRectF& plot,
                        const QFontMetricsF& metrics) {
    // Horizontal labels need the width of "100k" plus 14 px between neighbours.
    const int step =
        LabelStep(axis, plot.width(), metrics.horizontalAdvance(QStringLiteral("100k")) + 14);
    painter.setPen(QPen(kAxis, 1));
    // Minor ticks are half the length of labelled ticks and are drawn first.
    for (double fraction : axis.minorFractions()) {
        const double x = plot.left() + fraction * plot.width();
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength / 2));
    }
    for (const LogAxis::Tick& tick : axis.ticks(step)) {
        const double x = plot.left() + tick.fraction * plot.width();
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        painter.setPen(kText);
        const double width = metrics.horizontalAdvance(tick.label);
        painter.drawText(
            QRectF(x - width / 2 - 2, plot.bottom() + kTickLength + 2, width + 4, metrics.height()),
            Qt::AlignCenter, tick.label);
    }
    painter.setPen(kText);
    painter.drawText(QRectF(plot.left(), plot.bottom() + kTickLength + 4 + metrics.height(),
                            plot.width(), metrics.height() * 1.4),
                     Qt::AlignCenter, QLatin1String(kDemandTitle));
}

void DrawVerticalAxis(QPainter& painter, const LogAxis& axis, const QRectF& plot,
                      const QFontMetricsF& metrics) {
    const int step = LabelStep(axis, plot.height(), metrics.height() + 8);
    painter.setPen(QPen(kAxis, 1));
    for (double fraction : axis.minorFractions()) {
        const double y = plot.bottom() - fraction * plot.height();
        painter.drawLine(QPointF(plot.left() - kTickLength / 2, y), QPointF(plot.left(), y));
    }
    const std::vector<LogAxis::Tick> ticks = axis.ticks(step);
    for (const LogAxis::Tick& tick : ticks) {
        const double y = plot.bottom() - tick.fraction * plot.height();
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        painter.setPen(kText);
        // A 200 px box that ends 4 px left of the tick, right-aligned, so every label ends next to
        // its tick.
        painter.drawText(QRectF(plot.left() - kTickLength - 4 - 200, y - metrics.height() / 2, 200,
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tick.label);
    }
    // The rotated title sits just left of the widest label actually drawn.
    const double labels = WidestLabel(metrics, ticks);
    painter.save();
    painter.setPen(kText);
    painter.translate(plot.left() - kTickLength - 8 - labels - metrics.height() * 0.7,
                      plot.center().y());
    // Turning by -90 degrees makes the title read bottom to top. Its box is centred on the
    // translated origin.
    painter.rotate(-90);
    painter.drawText(
        QRectF(-plot.height() / 2, -metrics.height() * 0.7, plot.height(), metrics.height() * 1.4),
        Qt::AlignCenter, QLatin1String(kSupplyTitle));
    painter.restore();
}

// A quiet pointer into the bottom right corner, where many searches meet few pages.
void DrawBestNichesHint(QPainter& painter, const QRectF& plot, const QFontMetricsF& metrics) {
    const QString text = QLatin1String(kBestNiches);
    const double width = metrics.horizontalAdvance(text);
    // A small map has no room to spare beside its points.
    if (plot.width() < std::max(360.0, width * 4) || plot.height() < 240)
        return;
    const QPointF corner = plot.bottomRight() + QPointF(-6, -6);
    const QPointF tail = corner + QPointF(-16, -16);
    painter.setPen(QPen(kQuietText, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(tail, corner);
    painter.drawLine(corner, corner + QPointF(-6, 0));
    painter.drawLine(corner, corner + QPointF(0, -6));
    painter.drawText(
        QRectF(tail.x() - width - 4, tail.y() - metrics.height(), width, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, text);
}

std::vector<LogAxis::Tick> ProfitabilityTicks(const OpportunityScene& scene, const QRectF& bar,
                                              const QFontMetricsF& metrics) {
    const LogAxis& axis = scene.profitabilityAxis();
    return axis.ticks(LabelStep(axis, bar.height(), metrics.height() + 3));
}

std::vector<LogAxis::Tick> TrendTicks() {
    std::vector<LogAxis::Tick> ticks;
    // The trend legend uses fixed percentages placed with the scene's trendFraction. Positive
    // values get a plus sign, as in "+50 %".
    for (const int percent : {-100, -50, 0, 50, 100}) {
        LogAxis::Tick tick;
        tick.fraction = OpportunityScene::trendFraction(percent);
        tick.label = (percent > 0 ? QStringLiteral("+%1 %") : QStringLiteral("%1 %")).arg(percent);
        ticks.push_back(tick);
    }
    return ticks;
}

void DrawLegend(QPainter& painter, const OpportunityScene& scene, const QRectF& plot,
                const QFontMetricsF& metrics) {
    const double left = plot.right() + kLegendGap;
    // Space under the bar for the unrated entry, reserved only when the scene has unrated points.
    const double unratedRoom = scene.hasUnrated() ? metrics.height() * 2 : 0;
    // The bar stays at least 20 px tall on a short plot.
    const QRectF bar(left, plot.top() + metrics.height() * 1.8, kLegendBarWidth,
                     std::max(20.0, plot.height() - metrics.height() * 1.8 - unratedRoom));

    const bool trend = scene.colourBy() == OpportunityScene::ColourBy::Trend;
    painter.setPen(kText);
    painter.drawText(QRectF(left, plot.top(), 200, metrics.height() * 1.4),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QLatin1String(trend ? kTrendLegendTitle : kLegendTitle));

    // The gradient runs from the bottom up, matching the tick placement below, where fraction 0 is
    // at the bar's bottom. Both the trend and the profitability legends use these same stops.
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    gradient.setStops(ProfitabilityColours::stops());
    painter.setPen(QPen(kAxis, 1));
    painter.setBrush(gradient);
    painter.drawRect(bar);
    painter.setBrush(Qt::NoBrush);

    for (const LogAxis::Tick& tick :
         trend ? TrendTicks() : ProfitabilityTicks(scene, bar, metrics)) {
        const double y = bar.bottom() - tick.fraction * bar.height();
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
        painter.setPen(kText);
        painter.drawText(QRectF(bar.right() + 6, y - metrics.height() / 2, 200, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tick.label);
    }

    if (scene.hasUnrated()) {
        const double y = bar.bottom() + metrics.height() * 1.2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ProfitabilityColours::unrated());
        painter.drawEllipse(QPointF(bar.center().x(), y), 4, 4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(kText);
        painter.drawText(QRectF(bar.right() + 6, y - metrics.height() / 2, 200, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QLatin1String(trend ? kTrendUnknownLabel : kUnratedLabel));
    }
}

} // namespace

QRectF OpportunityMapPainter::plotArea(const QRectF& area, const QFont& font,
                                       const Captions& captions) {
    const QFontMetricsF metrics(font);
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("100M"));
    // The left margin holds the rotated title (1.4 lines), a label as wide as "100M", the tick and
    // 8 px.
    const double left = kOuterPadding + metrics.height() * 1.4 + labelWidth + kTickLength + 8;
    const double top = kOuterPadding + metrics.height() / 2 +
                       (captions.title.isEmpty() ? 0 : metrics.height() * 1.8);
    // The bottom margin holds the tick, one line of labels and the axis title (2.4 lines in all),
    // and 1.6 more lines when there is a footer.
    const double bottom = kOuterPadding + kTickLength + 4 + metrics.height() * 2.4 +
                          (captions.footer.isEmpty() ? 0 : metrics.height() * 1.6);
    const double right = kOuterPadding + LegendWidth(metrics);
    // Width and height never drop below 1 px, so a tiny area still yields a usable rectangle.
    return QRectF(area.left() + left, area.top() + top, std::max(1.0, area.width() - left - right),
                  std::max(1.0, area.height() - top - bottom));
}

QPointF OpportunityMapPainter::position(const OpportunityScene& scene,
                                        const OpportunityPoint& point, const QRectF& plot) {
    // y grows downward, so a supply fraction of 1 maps to the plot's top edge.
    return QPointF(plot.left() + scene.demandAxis().fraction(point.demand) * plot.width(),
                   plot.bottom() - scene.supplyAxis().fraction(point.supply) * plot.height());
}

// More points get smaller dots: 400 or fewer give 4.5, and above 8000 give 2.3.
double OpportunityMapPainter::pointRadius(int points) {
    if (points <= 400)
        return 4.5;
    if (points <= 2500)
        return 3.5;
    if (points <= 8000)
        return 2.8;
    return 2.3;
}

void OpportunityMapPainter::paint(QPainter& painter, const OpportunityScene& scene,
                                  const QRectF& area, const Marks& marks,
                                  const Captions& captions) {
    painter.save();
    const QFont font = painter.font();
    const QFontMetricsF metrics(font);
    const QRectF plot = plotArea(area, font, captions);

    painter.fillRect(area, kBackground);
    painter.fillRect(plot, kPlotBackground);
    DrawCaptions(painter, area, font, captions);
    DrawHorizontalAxis(painter, scene.demandAxis(), plot, metrics);
    DrawVerticalAxis(painter, scene.supplyAxis(), plot, metrics);
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());

    // With nothing plotted, the axes and captions are still drawn, but the hint, points, marks and
    // legend are not.
    if (scene.points().plotted() == 0) {
        painter.setPen(kQuietText);
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, QLatin1String(kNothingToPlot));
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawBestNichesHint(painter, plot, metrics);
    drawPoints(painter, scene, plot);
    drawMarks(painter, scene, plot, marks);
    DrawLegend(painter, scene, plot, metrics);
    painter.restore();
}

const QImage& OpportunityMapPainter::sprite(int shade, double radius, double pixelRatio) {
    // sprites_ is indexed by the radius and pixel ratio together. Each set is sized once to 257
    // slots and filled one shade at a time, on first use.
    std::vector<QImage>& set = sprites_[{radius, pixelRatio}];
    if (set.empty())
        set.resize(kShades + 1);
    QImage& image = set[static_cast<std::size_t>(shade)];
    if (!image.isNull())
        return image;

    // The side covers the diameter plus 1 px on each side for the edge pen, in device pixels. For
    // example, radius 4.5 at ratio 2 gives ceil(11 * 2) = 22.
    const int side = static_cast<int>(std::ceil((2 * radius + 2) * pixelRatio));
    image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(pixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = ColourOfShade(shade);
    QColor edge = fill.darker(135);
    fill.setAlpha(PointAlpha(radius));
    edge.setAlpha(std::min(255, PointAlpha(radius) + 20));
    painter.setPen(QPen(edge, 0.8));
    painter.setBrush(fill);
    // The centre is in logical pixels, because the image carries the device pixel ratio.
    const double centre = side / pixelRatio / 2;
    painter.drawEllipse(QPointF(centre, centre), radius, radius);
    return image;
}

void OpportunityMapPainter::drawPoints(QPainter& painter, const OpportunityScene& scene,
                                       const QRectF& plot) {
    const std::vector<OpportunityPoint>& points = scene.points().points;
    const double radius = pointRadius(scene.points().plotted());
    painter.save();
    painter.setClipRect(plot.adjusted(-radius - 1, -radius - 1, radius + 1, radius + 1));

    // paintEngine can be null, and that case takes the vector path.
    const bool raster =
        painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    if (!raster) {
        // Vector output (SVG) keeps every point a circle that scales with the drawing.
        painter.setPen(Qt::NoPen);
        for (int index : scene.drawingOrder()) {
            const OpportunityPoint& point = points[static_cast<std::size_t>(index)];
            QColor fill = ColourOfShade(ShadeOf(scene.colourFraction(point)));
            fill.setAlpha(PointAlpha(radius));
            painter.setBrush(fill);
            painter.drawEllipse(position(scene, point, plot), radius, radius);
        }
        painter.restore();
        return;
    }

    // Sprites are rendered at the device's pixel ratio, so they stay sharp on high-density
    // screens.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (int index : scene.drawingOrder()) {
        const OpportunityPoint& point = points[static_cast<std::size_t>(index)];
        const QImage& image = sprite(ShadeOf(scene.colourFraction(point)), radius, ratio);
        // Half the sprite in logical units, so the sprite's centre lands on the point.
        const double half = image.width() / ratio / 2;
        const QPointF centre = position(scene, point, plot);
        // Whole device pixels keep the copy a plain blend, the fastest road of the raster engine.
        painter.drawImage(QPointF(std::round((centre.x() - half) * ratio) / ratio,
                                  std::round((centre.y() - half) * ratio) / ratio),
                          image);
    }
    painter.restore();
}

void OpportunityMapPainter::drawMarks(QPainter& painter, const OpportunityScene& scene,
                                      const QRectF& plot, const Marks& marks) {
    const std::vector<OpportunityPoint>& points = scene.points().points;
    const double radius = pointRadius(scene.points().plotted());
    // The point is drawn again 1 px larger, then a white halo and a dark ring go around it. An
    // index outside the points, such as a negative one, draws nothing.
    const auto ring = [&](int index, double extra, double width) {
        if (index < 0 || index >= static_cast<int>(points.size()))
            return;
        const OpportunityPoint& point = points[static_cast<std::size_t>(index)];
        const QPointF centre = position(scene, point, plot);
        QColor fill = ColourOfShade(ShadeOf(scene.colourFraction(point)));
        painter.setPen(QPen(fill.darker(135), 0.8));
        painter.setBrush(fill);
        painter.drawEllipse(centre, radius + 1, radius + 1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, width + 2));
        painter.drawEllipse(centre, radius + extra, radius + extra);
        painter.setPen(QPen(kMark, width));
        painter.drawEllipse(centre, radius + extra, radius + extra);
    };
    // The hover ring is skipped when it is the selected point. The selected ring is drawn last, so
    // it lies on top.
    if (marks.hovered != marks.selected)
        ring(marks.hovered, 3, 1.2);
    ring(marks.selected, 4, 2);
}
