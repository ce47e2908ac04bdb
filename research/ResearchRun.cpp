#include "research/ResearchRun.h"

#include "research/DownloadPage.h"
#include "research/ResearchHost.h"
#include "research/ServiceHosts.h"
#include "text/TextUtils.h"

#include <exception>

QByteArray SuggestionPageUrl(const QByteArray& topic) {
    QByteArray term = topic;
    try {
        term = ReplaceAllText(topic, " ", "%20");
    } catch (...) {
        // The topic then goes out as it came.
    }
    return "http://" + CurrentServiceHosts().suggestion +
           "/d/searchinventory/suggestion/?term=" + term + "&mkt=us&lang=en_US";
}

WalkEnd ResearchTopic(ResearchHost& host, const QByteArray& topic,
                      const SupplyLookupFn& lookupSupply, ResearchTicket ticket) {
    // An older run's progress is no longer this run's; this one shows its own once it has
    // its page.
    host.hideProgress();
    QByteArray page;
    std::exception_ptr failure;
    try {
        DownloadPage(SuggestionPageUrl(topic), page, 80);
    } catch (...) {
        // The walk still reads what arrived; the failure goes on to the caller afterwards.
        failure = std::current_exception();
    }
    host.pumpMessages();
    if (!IsNewestResearch(ticket))
        return WalkEnd::Superseded;
    const WalkEnd end = WalkSuggestionTable(host, page, lookupSupply, ticket);
    if (failure)
        std::rethrow_exception(failure);
    return end;
}
