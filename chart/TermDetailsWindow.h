#pragma once

#include "dataservice/TermSignalsData.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class MonthlyBarsView;
class QItemSelectionModel;
class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class ResultsTable;
class TermSignalsStore;

// The Details window: everything known about the term of the selected row, beside its Demand,
// Supply and Profitability: twelve months of searches, trend and season, the top ten with its
// weak spots, intent, whether the term asks, the questions people also ask, and the source and
// age of each signal. It follows the table's selection as the opportunity map does; signals
// come from the window's store, which asks the data service for a term not held yet and says
// so meanwhile. Not modal; closing it only hides it.
class TermDetailsWindow : public QWidget {
    Q_OBJECT

public:
    // OpenPage opens a result's address in the browser.
    TermDetailsWindow(ResultsTable& table, QItemSelectionModel* selection, TermSignalsStore& store,
                      std::function<void(const QString& url)> openPage, QWidget* parent = nullptr);

    void showAndRaise();
    // The table row shown, or -1.
    int shownRow() const { return row_; }
    // Shows Row now, from the store as it stands (asking for the term when it is not held).
    void showRow(int row);

    QLabel* TermLabel = nullptr;
    QLabel* DemandValue = nullptr;
    QLabel* SupplyValue = nullptr;
    QLabel* ProfitabilityValue = nullptr;
    MonthlyBarsView* MonthsChart = nullptr;
    QLabel* TrendValue = nullptr;
    QLabel* SeasonValue = nullptr;
    QLabel* WeakSpotsValue = nullptr;
    QTreeWidget* TopTenList = nullptr;
    QLabel* IntentValue = nullptr;
    QLabel* QuestionValue = nullptr;
    QLabel* DifficultyValue = nullptr;
    QListWidget* PeopleAlsoAskList = nullptr;
    QTreeWidget* SourcesList = nullptr;
    QLabel* SignalsStatus = nullptr;

signals:
    // The window shows Row's signals as the store holds them now.
    void shown(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void followSelection();
    void signalsChanged(const QStringList& terms);
    void fill(const TermSignalsData* data, const QString& missingWhy);
    void fillTopTen(const SignalPart<TopTen>& top);
    void fillSources(const TermSignalsData& data);
    void openResult(QTreeWidgetItem* item);

    QPointer<ResultsTable> table_;
    QPointer<QItemSelectionModel> selection_;
    TermSignalsStore& store_;
    std::function<void(const QString&)> openPage_;
    int row_ = -1;
    QString term_;
};
