// The rules every road into a research run shares: the opening (Stop, ticket, seed) and the
// close that waits for the outermost run.

#include "research/DeferredClose.h"
#include "research/ResearchSession.h"
#include "research/ResearchState.h"
#include "support/FakeResearchHost.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<QByteArray> Seed(const char* text) {
    return QByteArray(text);
}

class OpenRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopRequested = false;
        SeedTopic = "learn";
    }
    FakeResearchHost host;
    int closes = 0;
    ResearchSession session{host, [this] { ++closes; }};
};

TEST_F(OpenRoadTest, PressesStopSetsTheSeedAndPumpsBeforeTheRun) {
    int pumpsBeforeSeedWasAsked = -1;
    const std::optional<ResearchTicket> ticket = session.openRoad([&] {
        pumpsBeforeSeedWasAsked = host.pumpCount;
        EXPECT_TRUE(StopRequested);
        return Seed("how to");
    });
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(IsNewestResearch(*ticket));
    EXPECT_EQ(pumpsBeforeSeedWasAsked, 1); // Stop's pump comes first
    EXPECT_EQ(host.pumpCount, 2);
    EXPECT_EQ(SeedTopic, "how to");
}

TEST_F(OpenRoadTest, AnEmptySeedIsSetButStartsNothing) {
    EXPECT_FALSE(session.openRoad([] { return Seed(""); }));
    EXPECT_TRUE(StopRequested);
    EXPECT_TRUE(SeedTopic.isEmpty());
    EXPECT_EQ(host.pumpCount, 1);
}

TEST_F(OpenRoadTest, ASeedThatWentAwayLeavesTheSeedAlone) {
    EXPECT_FALSE(session.openRoad([] { return std::optional<QByteArray>(); }));
    EXPECT_EQ(SeedTopic, "learn");
}

TEST_F(OpenRoadTest, ANewerCommandInAPumpTakesOver) {
    // In Stop's pump: the road gives up before it touches the seed.
    host.onPump = [] { BeginResearch(); };
    bool asked = false;
    EXPECT_FALSE(session.openRoad([&] {
        asked = true;
        return Seed("video");
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(SeedTopic, "learn");

    // In the pump after the seed: the seed is set, but the run belongs to the newer command.
    host.pumpCount = 0;
    host.onPump = [this] {
        if (host.pumpCount == 2)
            BeginResearch();
    };
    EXPECT_FALSE(session.openRoad([] { return Seed("video"); }));
    EXPECT_EQ(SeedTopic, "video");
}

TEST_F(OpenRoadTest, StopRaisesTheFlagAndPumpsOnce) {
    session.pressStop();
    EXPECT_TRUE(StopRequested);
    EXPECT_EQ(host.pumpCount, 1);
    EXPECT_FALSE(session.runUnderWay());
}

TEST(DeferredCloseTest, ClosesAtOnceWhenNoRunIsUnderWay) {
    int closes = 0;
    DeferredClose close([&] { ++closes; });
    EXPECT_TRUE(close.closeNowOrLater());
    EXPECT_EQ(closes, 0); // the caller closes; nothing is held back
    { DeferredClose::Scope run(close); }
    EXPECT_EQ(closes, 0);
}

TEST(DeferredCloseTest, AHeldCloseWaitsForTheOutermostRunAndHappensOnce) {
    int closes = 0;
    DeferredClose close([&] { ++closes; });
    {
        DeferredClose::Scope outer(close);
        {
            DeferredClose::Scope inner(close);
            EXPECT_TRUE(close.busy());
            EXPECT_FALSE(close.closeNowOrLater());
            EXPECT_FALSE(close.closeNowOrLater());
        }
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(close.busy());
    }
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(close.busy());
    {
        DeferredClose::Scope later(close); // the held close was used up
    }
    EXPECT_EQ(closes, 1);
}

} // namespace
