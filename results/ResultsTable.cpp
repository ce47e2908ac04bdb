/*
 * Presents the stored rows as a flat, read-only table model of four columns: Topic, then one
 * column per value, so value k of a row shows in column k + 1. Rows grow through appendRow,
 * setTopic and appendValue, each emitting the insert or change signal for just the cells it
 * touches. clear and replaceRows reset the whole model and advance the reset generation.
 * sortByColumn reorders rows_ by SortedRowOrder and carries the persistent indexes, and so every
 * RowHandle, to their rows' new places.
 */
#include "results/ResultsTable.h"

#include "results/RowSort.h"
#include "text/DisplayText.h"

namespace {

const char* const kColumnCaptions[ResultsTable::ColumnCount] = {"Topic", "Demand", "Supply",
                                                                "Profitability"};

} // namespace

ResultsTable::ResultsTable(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ResultsTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    // Tooltips and accessible text show the same text as the cell itself; any other role gives no
    // data.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    const ResultRow& row = rowAt(index.row());
    if (index.column() == TopicColumn)
        return ToDisplayText(row.topic);
    // Columns 1 to 3 map to value indexes 0 to 2; a value the row does not hold yet shows as an
    // empty text.
    const QByteArray* value = row.value(index.column() - 1);
    return value ? ToDisplayText(*value) : QString();
}

QVariant ResultsTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromLatin1(kColumnCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ResultsTable::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// The requested order is not used: each column's direction comes from the column's own rule in
// ListView1Compare.
void ResultsTable::sort(int column, Qt::SortOrder) {
    sortByColumn(column);
}

void ResultsTable::clear() {
    // The generation advances even when the table is already empty, so a run holding a handle
    // learns of the clear either way.
    ++resetGeneration_;
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

ResultsTable::RowHandle ResultsTable::appendRow() {
    const int at = count();
    beginInsertRows(QModelIndex(), at, at);
    rows_.emplace_back();
    endInsertRows();
    return RowHandle(index(at, TopicColumn));
}

bool ResultsTable::setTopic(const RowHandle& row, const QByteArray& topic) {
    if (!row.isValid())
        return false;
    const int at = row.row();
    rows_[static_cast<std::size_t>(at)].topic = topic;
    emit dataChanged(index(at, TopicColumn), index(at, TopicColumn));
    return true;
}

bool ResultsTable::appendValue(const RowHandle& row, const QByteArray& value) {
    if (!row.isValid())
        return false;
    const int at = row.row();
    ResultRow& target = rows_[static_cast<std::size_t>(at)];
    target.values.append(value);
    // After the append the row holds k + 1 values, so its size names the column; a fourth or later
    // value lies beyond the last column and emits no change.
    const int column = static_cast<int>(target.values.size()); // value k shows in column k + 1
    if (column < ColumnCount)
        emit dataChanged(index(at, column), index(at, column));
    return true;
}

void ResultsTable::deleteRow(int at) {
    if (at < 0 || at >= count())
        return;
    beginRemoveRows(QModelIndex(), at, at);
    rows_.erase(rows_.begin() + at);
    endRemoveRows();
}

void ResultsTable::replaceRows(std::vector<ResultRow> rows) {
    ++resetGeneration_;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ResultsTable::sortByColumn(int column) {
    SortColumn = column;
    // The column is remembered even when there is nothing to sort.
    if (rows_.size() < 2)
        return;
    const std::vector<int> order = SortedRowOrder(rows_, column);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // newPlaceOf inverts order: with order {2, 0, 1}, old row 2 goes to place 0, old row 0 to
    // place 1 and old row 1 to place 2, so newPlaceOf becomes {1, 2, 0}.
    std::vector<int> newPlaceOf(rows_.size());
    std::vector<ResultRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t place = 0; place < order.size(); ++place) {
        newPlaceOf[static_cast<std::size_t>(order[place])] = static_cast<int>(place);
        sorted.push_back(std::move(rows_[static_cast<std::size_t>(order[place])]));
    }
    rows_ = std::move(sorted);

    // Kept rows (the one a run is filling, the view's selection) follow their row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newPlaceOf[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
