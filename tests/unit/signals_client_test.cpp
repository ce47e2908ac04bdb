// The signals client and the window's store of signals: batches in order, answers matched to
// the terms asked, what is asked again and what never is, and failures kept with their reason.

#include "dataservice/BundledService.h"
#include "dataservice/SignalsClient.h"
#include "dataservice/TermSignalsStore.h"
#include "support/ServiceOnSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

// A data service that answers each term with its bare name, as one whose cache knows nothing
// does, and records every request body. Runs on the client's worker thread.
struct FakeService {
    std::mutex mutex;
    std::vector<QStringList> asked;
    long status = 200;

    SignalsClient::Reply answer(const QByteArray& path, const QByteArray& body) {
        EXPECT_EQ(path, QByteArray(SignalsClient::kPath));
        QStringList terms;
        for (const QJsonValue& term :
             QJsonDocument::fromJson(body).object().value(QStringLiteral("terms")).toArray())
            terms.append(term.toString());
        QJsonArray list;
        for (const QString& term : terms)
            list.append(QJsonObject{{QStringLiteral("term"), term.toUpper()}});
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(terms);
        return {true, status,
                status == 200 ? QJsonDocument(QJsonObject{{QStringLiteral("terms"), list}}).toJson()
                              : QByteArray("too many terms\n")};
    }
    std::size_t requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return asked.size();
    }
};

class SignalsClientTest : public ::testing::Test {
protected:
    SignalsClientTest()
        : store_(new SignalsClient([this](const QByteArray& path, const QByteArray& body) {
              return service_.answer(path, body);
          })) {}

    // Lets the client's answers arrive, up to a few seconds.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (store_.client()->busy() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    static QStringList Terms(int count) {
        QStringList terms;
        for (int i = 0; i < count; ++i)
            terms.append(QStringLiteral("term %1").arg(i));
        return terms;
    }

    FakeService service_;
    TermSignalsStore store_;
};

} // namespace

TEST_F(SignalsClientTest, ALongListGoesInBatchesInOrderAndEveryTermIsHeld) {
    std::vector<QStringList> announced;
    QObject::connect(&store_, &TermSignalsStore::changed,
                     [&announced](const QStringList& terms) { announced.push_back(terms); });
    const QStringList terms = Terms(1200);
    store_.want(terms);
    EXPECT_EQ(store_.missingWhy(terms[1199]), QString::fromLatin1(TermSignalsStore::kAsking));
    settle();
    ASSERT_EQ(service_.asked.size(), 3u);
    EXPECT_EQ(service_.asked[0], terms.mid(0, 500));
    EXPECT_EQ(service_.asked[1], terms.mid(500, 500));
    EXPECT_EQ(service_.asked[2], terms.mid(1000));
    EXPECT_EQ(announced.size(), 3u);
    EXPECT_EQ(store_.size(), 1200);
    // Found by the program's spelling, though the service folded its case.
    ASSERT_TRUE(store_.find(QStringLiteral("term 7")));
    EXPECT_EQ(store_.find(QStringLiteral("term 7"))->term, QStringLiteral("TERM 7"));
}

TEST_F(SignalsClientTest, HeldAndPendingTermsAreNotAskedAgainButRenewedOnes) {
    store_.want({QStringLiteral("a"), QStringLiteral("b")});
    store_.want({QStringLiteral("b"), QStringLiteral("c"), QString()}); // b pending, "" never
    settle();
    ASSERT_EQ(service_.asked.size(), 2u);
    EXPECT_EQ(service_.asked[1], QStringList{QStringLiteral("c")});
    store_.want({QStringLiteral("a"), QStringLiteral("c")});
    settle();
    EXPECT_EQ(service_.requests(), 2u);
    store_.renew({QStringLiteral("a")});
    settle();
    ASSERT_EQ(service_.asked.size(), 3u);
    EXPECT_EQ(service_.asked[2], QStringList{QStringLiteral("a")});
}

TEST_F(SignalsClientTest, AFailureIsKeptWithItsReasonAndAskedAgainOnlyOnRenewal) {
    service_.status = 413;
    store_.want({QStringLiteral("a")});
    settle();
    EXPECT_FALSE(store_.find(QStringLiteral("a")));
    EXPECT_EQ(store_.missingWhy(QStringLiteral("a")),
              QStringLiteral("the data service answered 413 too many terms"));
    store_.want({QStringLiteral("a")}); // a window showing the term must not ask in a loop
    settle();
    EXPECT_EQ(service_.requests(), 1u);
    service_.status = 200;
    store_.renew({QStringLiteral("a")});
    settle();
    EXPECT_TRUE(store_.find(QStringLiteral("a")));
    EXPECT_EQ(service_.requests(), 2u);
}

TEST(SignalsClientWithoutService, NoAnswerSaysSo) {
    TermSignalsStore store(new SignalsClient(
        [](const QByteArray&, const QByteArray&) { return SignalsClient::Reply{}; }));
    store.want({QStringLiteral("a")});
    QElapsedTimer timer;
    timer.start();
    while (store.client()->busy() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(store.missingWhy(QStringLiteral("a")), QStringLiteral("no data service answers"));
}

// The real corvendi-market on the bundled service's socket, started on demand as the program
// starts it: a term its cache knows nothing of gets the demo market's synthetic months and what
// its words tell, and every signal that needs a lookup says it has had none.
TEST(SignalsFromTheRealService, ATermNotLookedUpGetsSyntheticMonthsAndItsWords) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray socket = QFile::encodeName(UseScratchServiceHome(home.path()));
    CurrentBundledServiceLaunch().program = QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market");
    CurrentBundledServiceLaunch().wait = std::chrono::seconds(10);
    const auto stop = qScopeGuard([&socket] {
        EndServiceOn(socket);
        CurrentBundledServiceLaunch().program.clear();
    });
    TermSignalsStore store;
    const QString term = QStringLiteral("how to learn guitar");
    store.want({term});
    QElapsedTimer timer;
    timer.start();
    while (store.client()->busy() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    const TermSignalsData* read = store.find(term);
    ASSERT_TRUE(read) << store.missingWhy(term).toStdString();
    ASSERT_TRUE(read->months.known()) << read->months.unknownWhy.toStdString();
    EXPECT_EQ(read->months.value->size(), 12u);
    EXPECT_EQ(read->months.source, QStringLiteral("Demo market (synthetic)"));
    EXPECT_TRUE(read->trend.known() || !read->trend.unknownWhy.isEmpty());
    ASSERT_TRUE(read->question.known());
    EXPECT_TRUE(*read->question.value);
    EXPECT_FALSE(read->topTen.known());
    EXPECT_FALSE(read->topTen.unknownWhy.isEmpty());
    EXPECT_FALSE(read->peopleAlsoAsk.known());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
