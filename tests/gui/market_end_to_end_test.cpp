// End to end: the real corvendi-market process behind both service hosts, and the main window
// researching through it. The expected rows are read from the service's own pages by pattern,
// independently of the program's readers.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/ServiceHosts.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "support/MarketProcess.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <curl/curl.h>
#include <memory>

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// A plain GET with libcurl, so the expectations do not lean on the program's own download.
QByteArray Fetch(const QByteArray& url) {
    QByteArray body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

struct ExpectedRow {
    QByteArray topic;
    QByteArray demand;
    QByteArray supply;
};

// What the service says about Seed: its suggestion rows, each with the page count of its term.
QList<ExpectedRow> ServiceRows(const QByteArray& hostPort, const QByteArray& seed) {
    const QByteArray base = "http://" + hostPort;
    const QString page = QString::fromLatin1(
        Fetch(base + "/d/searchinventory/suggestion/?term=" + QByteArray(seed).replace(" ", "%20") +
              "&mkt=us&lang=en_US"));
    static const QRegularExpression rowPattern(
        "<tr><td>&nbsp;(\\d+)</td><td>&nbsp;<a href='[^']*'>([^<]*)</a></td></tr>");
    static const QRegularExpression countPattern("of about ([0-9,]+) for <b>");
    QList<ExpectedRow> rows;
    for (const auto& m : rowPattern.globalMatch(page)) {
        ExpectedRow row{m.captured(2).toLatin1(), m.captured(1).toLatin1(), {}};
        const QString search = QString::fromLatin1(
            Fetch(base + "/search?p=%22" + QByteArray(row.topic).replace(" ", "+") + "%22"));
        row.supply = countPattern.match(search).captured(1).remove(',').toLatin1();
        rows.append(row);
    }
    return rows;
}

// The run removes the first row whose Topic is the seed.
QList<ExpectedRow> WithoutSeedRow(QList<ExpectedRow> rows, const QByteArray& seed) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].topic == seed) {
            rows.removeAt(i);
            break;
        }
    return rows;
}

void CompareTable(const QList<ExpectedRow>& expected) {
    const ResultsTable& table = Form1->resultsTable();
    QCOMPARE(table.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < table.count(); ++i) {
        const ResultRow& row = table.rowAt(i);
        QCOMPARE(row.topic, expected[i].topic);
        QCOMPARE(row.values.size(), 3);
        QCOMPARE(row.values[ResultRow::Demand], expected[i].demand);
        QCOMPARE(row.values[ResultRow::Supply], expected[i].supply);
    }
}

} // namespace

class MarketEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        market_ =
            std::make_unique<MarketProcess>(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"));
        QVERIFY2(market_->started(), market_->startOutput().constData());
        CurrentServiceHosts() = {market_->hostPort(), market_->hostPort()};
        CreateForms();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    void cleanupTestCase() {
        DestroyForms();
        market_.reset();
    }

    void eBookFillsTheTableWithTheServiceRows() {
        const QList<ExpectedRow> served = ServiceRows(market_->hostPort(), "learn");
        QVERIFY2(served.size() >= 20 && served.size() <= 60,
                 QByteArray::number(served.size()).constData());
        const QList<ExpectedRow> expected = WithoutSeedRow(served, "learn");
        QCOMPARE(expected.size(), served.size() - 1); // the service lists the seed itself

        // Should the run never end, Stop ends it at the next row so the checks below report it.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { StopRequested = true; });
        guard.start(120'000);
        QTest::mouseClick(Form1->eBookBtn, Qt::LeftButton);
        guard.stop();

        QCOMPARE(SeedTopic, QByteArray("learn"));
        CompareTable(expected);
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void doubleClickNarrowsToTheServiceRowsOfThatTerm() {
        ResultsTable& table = Form1->resultsTable();
        QVERIFY(table.count() > 0);
        const int pick = table.count() / 2;
        const QByteArray topic = table.rowAt(pick).topic;
        Form1->ListView1->selectionModel()->setCurrentIndex(
            table.index(pick, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        const QList<ExpectedRow> served = ServiceRows(market_->hostPort(), topic);
        Form1->ListView1DblClick();

        QCOMPARE(SeedTopic, topic);
        CompareTable(WithoutSeedRow(served, topic));
        for (const ExpectedRow& row : served)
            QVERIFY2(row.topic.contains(topic),
                     row.topic.constData()); // drilling down stays on subject
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

private:
    std::unique_ptr<MarketProcess> market_;
};

QTEST_MAIN(MarketEndToEndTest)
#include "market_end_to_end_test.moc"
