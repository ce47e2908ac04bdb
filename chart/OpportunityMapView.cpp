/*
 * Keeps a scene of points built from the results table's rows in step with the table, and answers
 * mouse questions against that scene. Model signals and signal-store changes only mark the view
 * stale and start a single-shot timer. The timer, a paint, a show or any caller of scene() then
 * rebuilds the scene through takeInChanges, so hit tests and painting see the same points.
 * Colouring by trend adds each row's trend percent from the signals store before the scene is
 * built. Mouse moves set the hovered point and tooltip, presses hand the row to the owner's
 * actions, and both the window paint and saved images go through the one OpportunityMapPainter.
 */
#include "chart/OpportunityMapView.h"

#include "dataservice/TermSignalsStore.h"
#include "results/ResultsTable.h"
#include "text/DisplayText.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <cmath>
#include <limits>

namespace {

// At most about 60 refreshes a second, slower on a slower screen.
int RefreshInterval(const QScreen* screen) {
    // A missing screen counts as 60 Hz, and a rate below 1 is raised to 1 so the division stays
    // finite. For example, 60 Hz gives lround(16.67) = 17 ms, 144 Hz gives 7 ms which the floor
    // raises to 16, and 30 Hz gives 33 ms.
    const double rate = screen ? screen->refreshRate() : 60.0;
    return std::max(16, static_cast<int>(std::lround(1000.0 / std::max(rate, 1.0))));
}

// Extra pixels around a point that still count as pointing at it.
constexpr double kPickSlack = 3;

// The text is escaped for the rich-text tooltip, and a row without the value shows an en dash
// entity instead of an empty field.
QString FigureText(const ResultRow& row, int value) {
    const QByteArray* text = row.value(value);
    return text ? ToDisplayText(*text).toHtmlEscaped() : QStringLiteral("&ndash;");
}

// Formats the part with Show when it is known and with the word unknown otherwise; either result
// is escaped because it goes into rich text.
template <typename T, typename Show> QString SignalText(const SignalPart<T>& part, Show show) {
    return (part.known() ? show(*part.value) : QStringLiteral("unknown")).toHtmlEscaped();
}

} // namespace

OpportunityMapView::OpportunityMapView(ResultsTable& table, QItemSelectionModel* selection,
                                       OpportunityMapActions actions, QWidget* parent)
    : QWidget(parent), table_(&table), selection_(selection), actions_(std::move(actions)) {
    setAccessibleName(QStringLiteral("Opportunity map"));
    setMouseTracking(true);
    // Qt does not erase the background before paintEvent, so each paint is relied on to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 180);
    // Single-shot, so a burst of changes gives one refresh; a timeout while hidden leaves stale_
    // set, and showEvent refreshes instead.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    watchTable();
}

void OpportunityMapView::watchTable() {
    // Every structural or value change of the model goes to tableChanged, which only marks the
    // scene stale. A selection change needs no rebuild, only a repaint, since the selected point
    // is read from the selection model while painting.
    ResultsTable* table = table_.data();
    const auto changed = [this] { tableChanged(); };
    connect(table, &QAbstractItemModel::rowsInserted, this, changed);
    connect(table, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(table, &QAbstractItemModel::rowsMoved, this, changed);
    connect(table, &QAbstractItemModel::dataChanged, this, changed);
    connect(table, &QAbstractItemModel::modelReset, this, changed);
    connect(table, &QAbstractItemModel::layoutChanged, this, changed);
    if (selection_)
        connect(selection_.data(), &QItemSelectionModel::selectionChanged, this,
                qOverload<>(&QWidget::update));
}

void OpportunityMapView::tableChanged() {
    stale_ = true;
    // Changes that come while a refresh is already due ride along with it.
    if (!refreshTimer_.isActive()) {
        // The interval starts only when no refresh is due, so a steady stream of changes still
        // refreshes once per interval instead of being pushed back again and again.
        refreshTimer_.start(RefreshInterval(screen()));
    }
}

void OpportunityMapView::refresh() {
    takeInChanges();
    update();
}

void OpportunityMapView::takeInChanges() {
    // Stopping the timer and clearing stale_ here means a rebuild forced early by scene() or
    // paintEvent cancels the pending timed one.
    refreshTimer_.stop();
    stale_ = false;
    // The hover is remembered as a table row, because point indexes change with every rebuild; it
    // is read from the old scene before scene_ is replaced.
    const int hoveredRow =
        hoveredPoint_ >= 0 ? scene_.points().points[std::size_t(hoveredPoint_)].row : -1;
    // With the table gone, the QPointer reads null and the scene is built empty.
    OpportunityPoints points = table_ ? PointsOfRows(table_->rows()) : OpportunityPoints{};
    addTrends(points);
    scene_ = OpportunityScene(std::move(points), colourBy_);
    // The hovered row keeps its mark unless it moved or left; the mouse finds it again anyway.
    hoveredPoint_ = scene_.pointOfRow(hoveredRow);
    // Sent after scene_ is replaced, so listeners such as the window's summary read the new
    // points.
    emit refreshed();
}

void OpportunityMapView::addTrends(OpportunityPoints& points) const {
    // Trends are looked up only when colouring by trend and both the store and the table are
    // present; otherwise no trend is added here.
    if (!signals_ || !table_ || colourBy_ != OpportunityScene::ColourBy::Trend)
        return;
    for (OpportunityPoint& point : points.points) {
        // Signals are keyed by the topic's display text. A term the store lacks, or whose trend is
        // unknown, leaves the point's trend untouched.
        const TermSignalsData* data = signals_->find(ToDisplayText(table_->rowAt(point.row).topic));
        if (data && data->trend.known())
            point.trend = static_cast<double>(data->trend.value->percent);
    }
}

void OpportunityMapView::setSignals(TermSignalsStore* store) {
    // Drops every connection from the old store to this view, so the old store's changed signal no
    // longer reaches it.
    if (signals_)
        signals_->disconnect(this);
    signals_ = store;
    if (store)
        connect(store, &TermSignalsStore::changed, this, [this] { tableChanged(); });
    // The view is marked stale even for a null store, since trends and tooltips depend on which
    // store is set.
    tableChanged();
}

void OpportunityMapView::setColourBy(OpportunityScene::ColourBy colourBy) {
    colourBy_ = colourBy;
    if (colourBy == OpportunityScene::ColourBy::Trend)
        askForSignals();
    // This calls refresh rather than tableChanged, so a change of colouring shows at once with
    // whatever trends the store holds now.
    refresh();
}

void OpportunityMapView::askForSignals() {
    if (!signals_ || !table_)
        return;
    QStringList terms;
    for (const ResultRow& row : table_->rows())
        terms.append(ToDisplayText(row.topic));
    signals_->want(terms);
}

const OpportunityScene& OpportunityMapView::scene() {
    if (stale_)
        refresh(); // what the mouse finds must be what the screen shows
    return scene_;
}

QRectF OpportunityMapView::plotArea() const {
    // No captions are passed, which matches the area paintEvent draws into, since it also paints
    // without captions.
    return OpportunityMapPainter::plotArea(QRectF(rect()), font());
}

int OpportunityMapView::rowAt(const QPointF& position) {
    const OpportunityScene& current = scene();
    const QRectF plot = plotArea();
    // The reach is the point radius, which shrinks as more points are plotted, plus the fixed
    // slack.
    const double reach =
        OpportunityMapPainter::pointRadius(current.points().plotted()) + kPickSlack;
    // Of the points within reach, the nearest; among equals the one drawn last, which is on top.
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const std::vector<int>& order = current.drawingOrder();
    // Walking the drawing order backwards meets the topmost points first, and the strict < keeps
    // the first found among equal distances.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const OpportunityPoint& point = current.points().points[std::size_t(*it)];
        const QPointF centre = OpportunityMapPainter::position(current, point, plot);
        const double dx = centre.x() - position.x();
        const double dy = centre.y() - position.y();
        // A cheap box test rejects far points before the squared distance is worked out.
        if (std::abs(dx) > reach || std::abs(dy) > reach)
            continue;
        // Squared distances are compared with reach squared, so no square root is taken. For
        // example, with reach 5, a point 3 right and 4 down gives 25, just inside.
        const double distance = dx * dx + dy * dy;
        if (distance <= reach * reach && distance < bestDistance) {
            bestDistance = distance;
            best = point.row;
        }
    }
    return best;
}

std::optional<QPointF> OpportunityMapView::positionOfRow(int row) {
    const OpportunityScene& current = scene();
    // Going through scene() takes in any pending change before the row is looked up; an index
    // below zero means the row has no point.
    const int index = current.pointOfRow(row);
    if (index < 0)
        return std::nullopt;
    return OpportunityMapPainter::position(current, current.points().points[std::size_t(index)],
                                           plotArea());
}

QString OpportunityMapView::describeRow(int row) const {
    // No table, or a row outside it, gives an empty string.
    if (!table_ || row < 0 || row >= table_->count())
        return {};
    const ResultRow& data = table_->rowAt(row);
    // Rich text with every figure escaped: a topic may hold anything, "<" included.
    const QString figures =
        QStringLiteral("<b>%1</b><br>Demand: %2<br>Supply: %3<br>Profitability: %4")
            .arg(ToDisplayText(data.topic).toHtmlEscaped(), FigureText(data, ResultRow::Demand),
                 FigureText(data, ResultRow::Supply), FigureText(data, ResultRow::Profitability));
    if (!signals_)
        return figures;
    const TermSignalsData* held = signals_->find(ToDisplayText(data.topic));
    // With a store but no data for the term, the tooltip shows the store's missingWhy text,
    // escaped like the rest.
    if (!held)
        return figures + QStringLiteral("<br>Trend, season, weak spots: unknown (%1)")
                             .arg(signals_->missingWhy(ToDisplayText(data.topic)).toHtmlEscaped());
    return figures + QStringLiteral("<br>Trend: %1<br>Season: %2<br>Weak spots: %3")
                         .arg(SignalText(held->trend, [](const TrendReading& t) { return t.text; }),
                              SignalText(held->season,
                                         [](const SeasonPeak& season) {
                                             // A season part that is known but not seasonal shows
                                             // none, which is distinct from unknown.
                                             return season.seasonal ? season.text
                                                                    : QStringLiteral("none");
                                         }),
                              SignalText(held->topTen, [](const TopTen& top) { return top.text; }));
}

int OpportunityMapView::hoveredRow() const {
    // The index is bounded by the plotted count, so only a plotted point gives a row.
    if (hoveredPoint_ < 0 || hoveredPoint_ >= scene_.points().plotted())
        return -1;
    return scene_.points().points[std::size_t(hoveredPoint_)].row;
}

int OpportunityMapView::selectedRow() const {
    const int point = selectedPoint();
    // This reads scene_ without refreshing, so between a change and the next refresh the row comes
    // from the scene on screen.
    return point < 0 ? -1 : scene_.points().points[std::size_t(point)].row;
}

int OpportunityMapView::selectedPoint() const {
    if (!selection_)
        return -1;
    const QModelIndexList rows = selection_->selectedRows();
    // Only the first selected row is marked; a selected row with no point gives whatever
    // pointOfRow returns for it.
    return rows.isEmpty() ? -1 : scene_.pointOfRow(rows.first().row());
}

void OpportunityMapView::setHovered(int point) {
    // Skips the repaint when the hover is unchanged, as on most moves within one point or over
    // empty space.
    if (point == hoveredPoint_)
        return;
    hoveredPoint_ = point;
    update();
}

void OpportunityMapView::renderMap(QPainter& painter, const QRectF& area,
                                   const OpportunityMapPainter::Captions& captions) {
    // Pending changes are taken in first, so the saved picture matches the table; the picture
    // carries the selection mark but no hover mark.
    const OpportunityScene& current = scene();
    painter.setFont(font());
    painter_.paint(painter, current, area, {selectedPoint(), -1}, captions);
}

void OpportunityMapView::paintEvent(QPaintEvent*) {
    // This calls takeInChanges, not refresh, because the update() inside refresh would only
    // schedule another paint from within this one.
    if (stale_)
        takeInChanges(); // a paint never shows rows that have gone
    QPainter painter(this);
    painter_.paint(painter, scene_, QRectF(rect()), {selectedPoint(), hoveredPoint_});
}

void OpportunityMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes that came while hidden were left pending by the timer, so they are taken in on
    // showing.
    if (stale_)
        refresh();
}

void OpportunityMapView::mouseMoveEvent(QMouseEvent* event) {
    // rowAt works in table rows, so the row is turned back into a point index for the hover mark.
    const int row = rowAt(event->position());
    setHovered(scene_.pointOfRow(row));
    if (row < 0) {
        QToolTip::hideText();
        return;
    }
    // The tooltip text is rebuilt on each move over a point.
    QToolTip::showText(event->globalPosition().toPoint(), describeRow(row), this);
}

void OpportunityMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int row = rowAt(event->position());
    if (row >= 0 && actions_.selectRow)
        actions_.selectRow(row);
}

void OpportunityMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const int row = rowAt(event->position());
    // The narrowed run pumps messages and refills the table: nothing of this view is used after.
    if (row >= 0 && actions_.narrowResearch)
        actions_.narrowResearch(row);
}

void OpportunityMapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Clears the hover mark, since no move events arrive once the mouse has left.
    setHovered(-1);
}
