// The results table checked by Qt's own model tester while rows are added, filled, sorted,
// deleted and replaced, as the list view sees it.
#include "results/ResultsTable.h"

#include <QAbstractItemModelTester>
#include <QtTest>

class ResultsTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void staysConsistentThroughEveryOperation() {
        ResultsTable table;
        QAbstractItemModelTester tester(&table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QList<ResultsTable::RowHandle> handles;
        const char* const demands[] = {"350", "1200", "?", "90", "-5", "7"};
        for (const char* demand : demands) {
            const ResultsTable::RowHandle row = table.appendRow();
            QVERIFY(table.setTopic(row, QByteArray("topic ") + demand));
            QVERIFY(table.appendValue(row, demand));
            handles.append(row);
        }
        QVERIFY(table.appendValue(handles[0], "12")); // one row holds more values than others
        QVERIFY(table.appendValue(handles[0], "1.5"));

        for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
            table.sortByColumn(column);
            for (const ResultsTable::RowHandle& row : handles)
                QVERIFY(row.isValid());
        }
        table.sortByColumn(1);
        QCOMPARE(table.rowAt(handles[1].row()).topic, QByteArray("topic 1200"));

        table.deleteRow(0);
        QCOMPARE(table.count(), 5);
        table.replaceRows({ResultRow{"x", {"1", "2", "3"}}});
        QCOMPARE(table.count(), 1);
        table.clear();
        QCOMPARE(table.count(), 0);
    }
};

QTEST_GUILESS_MAIN(ResultsTableModelTest)
#include "results_table_model_test.moc"
