#pragma once

#include "results/ResultRow.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <vector>

// The results table: the program's only store of research results, shown by ListView1.
// Rows are byte strings kept exactly as given; the order held is the order shown.
class ResultsTable : public QAbstractTableModel {
    Q_OBJECT

public:
    // A row that a caller keeps across message pumps. It follows its row through sorts and
    // deletions of other rows, and becomes invalid once its row has left the table.
    using RowHandle = QPersistentModelIndex;

    enum Column { TopicColumn = 0, DemandColumn, SupplyColumn, ProfitabilityColumn, ColumnCount };

    explicit ResultsTable(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void clear();
    RowHandle appendRow();
    // Both return false, and change nothing, when the row has left the table.
    bool setTopic(const RowHandle& row, const QByteArray& topic);
    bool appendValue(const RowHandle& row, const QByteArray& value);

    int count() const { return static_cast<int>(rows_.size()); }
    const ResultRow& rowAt(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    const std::vector<ResultRow>& rows() const { return rows_; }
    void deleteRow(int index);

    // Loads many rows at once (results file), in one model reset.
    void replaceRows(std::vector<ResultRow> rows);

    // Sorts by the rules of the column click and remembers the column in SortColumn.
    void sortByColumn(int column);

    // Counts how often the table was emptied or reloaded as a whole (clear, replaceRows), so a
    // run that pumped messages can tell that the table it was filling is gone.
    quint64 resetGeneration() const { return resetGeneration_; }

private:
    std::vector<ResultRow> rows_;
    quint64 resetGeneration_ = 0;
};
