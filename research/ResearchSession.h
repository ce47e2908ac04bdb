#pragma once

#include "research/DeferredClose.h"
#include "research/ResearchState.h"
#include "research/SuggestionWalk.h"

#include <QByteArray>
#include <functional>
#include <optional>

class ResearchHost;

// The rules of a research run, in one place, for every road that starts one: the Start button,
// the project buttons, a double-click on a row and the Analyze dialog. It presses Stop, takes the
// run's ticket, sets SeedTopic, runs the research on the host's table and keeps the window open
// while a run is under way.
class ResearchSession {
public:
    // The seed a road runs on, asked for after Stop's pump (which may change the table); nothing
    // when the road cannot go on, such as a row that went away meanwhile.
    using SeedSource = std::function<std::optional<QByteArray>()>;

    // CloseWindow closes the host's window; it is called when a close held back by a run may go.
    ResearchSession(ResearchHost& host, std::function<void()> closeWindow);

    ResearchHost& host() { return host_; }

    // How the supply of a term is looked up; tests put a failing or instant one in its place.
    // An empty function restores the real lookup.
    const SupplyLookupFn& supplyLookup() const { return supplyLookup_; }
    void setSupplyLookup(SupplyLookupFn lookup);

    // Stop: raises StopRequested and lets pending messages run. It does not wait for a run.
    void pressStop();

    // The opening every road shares: take a ticket, press Stop, then, unless a newer command
    // took over in Stop's pump, set SeedTopic from Seed (as given: neither trimmed nor
    // lower-cased), give up on an empty seed, let pending messages run and check again. Gives
    // the ticket when the road may go on to its run.
    std::optional<ResearchTicket> openRoad(const SeedSource& seed);

    // The Start button: a run on SeedTopic with its status texts and the hourglass; the seed's
    // own row is taken out of the results afterwards. A failure of the run ends it with
    // "Research canceled." and goes no further.
    void runWithProgress();

    // The Analyze dialog's run on SeedTopic: no status text, the seed's row stays, and a
    // failure goes on to the caller.
    WalkEnd runQuietly(ResearchTicket ticket);

    // Runs under way; a close of the window asked for meanwhile waits for the outermost one.
    using RunScope = DeferredClose::Scope;
    DeferredClose& windowClose() { return windowClose_; }
    bool runUnderWay() const { return windowClose_.busy(); }

    // How many runs have begun on either road: a change tells the window that the table now
    // holds figures of the sources in force.
    int runsBegun() const { return runsBegun_; }

private:
    void removeSeedRow();

    ResearchHost& host_;
    SupplyLookupFn supplyLookup_;
    DeferredClose windowClose_;
    int runsBegun_ = 0;
};
