#include "research/ResearchRun.h"

#include "dataservice/ServiceHosts.h"
#include "research/DownloadPage.h"
#include "research/ResearchHost.h"
#include "text/TextUtils.h"

QByteArray SuggestionPageUrl(const QByteArray& topic) {
    const QByteArray term = ReplaceAllText(topic, " ", "%20");
    return "http://" + CurrentServiceHosts().suggestion +
           "/d/searchinventory/suggestion/?term=" + term + "&mkt=us&lang=en_US";
}

WalkEnd ResearchTopic(ResearchHost& host, const QByteArray& topic,
                      const SupplyLookupFn& lookupSupply, ResearchTicket ticket) {
    // An older run's progress is no longer this run's; this one shows its own once it has
    // its page.
    host.hideProgress();
    // The download never raises: a failed one leaves an empty or partial page, which the walk
    // reads all the same.
    QByteArray page;
    DownloadPage(SuggestionPageUrl(topic), page, 80);
    host.pumpMessages();
    if (!IsNewestResearch(ticket))
        return WalkEnd::Superseded;
    return WalkSuggestionTable(host, page, lookupSupply, ticket);
}
