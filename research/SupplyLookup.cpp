#include "research/SupplyLookup.h"

#include "dataservice/ServiceHosts.h"
#include "research/DownloadPage.h"
#include "research/ResearchHost.h"
#include "text/AsciiCase.h"
#include "text/TextUtils.h"

namespace {

// The result line reads "of about <count> for <phrase>": the count is what stands between
// the marker and "for", the blank before "for" left out.
QByteArray ReadCountText(const QByteArray& lowerPage) {
    static const QByteArray marker = "of about";
    const qsizetype markerAt = lowerPage.indexOf(marker);
    if (markerAt < 0)
        return "?";

    const QByteArray excerpt = lowerPage.mid(markerAt, 100);
    const qsizetype forIndex = excerpt.indexOf("for");
    // Positions count from 1 here: the count text is the F - 10 characters from position 9,
    // so a "for" missing or at position 10 or earlier leaves nothing.
    const qsizetype forPosition = forIndex < 0 ? 0 : forIndex + 1;
    const qsizetype length = forPosition - 10;
    if (length <= 0)
        return QByteArray();
    return excerpt.mid(8, length);
}

} // namespace

QByteArray ReadSupplyCount(const QByteArray& page) {
    QByteArray countText = ReadCountText(LowerCaseAscii(page));
    if (countText.isEmpty())
        countText = "0";
    return StripNumberPunctuation(countText);
}

QByteArray LookupSupply(ResearchHost& host, const QByteArray& topic) {
    host.showStatus(topic);
    host.pumpMessages();

    const QByteArray phrase = ReplaceAllText(topic, " ", "+");
    if (phrase.isEmpty())
        return StripNumberPunctuation(QByteArray());

    const QByteArray url =
        "http://" + CurrentServiceHosts().search + "/search?p=%22" + phrase + "%22";
    QByteArray page;
    DownloadPage(url, page, 80);
    host.pumpMessages();

    const QByteArray supply = ReadSupplyCount(page);
    host.pumpMessages();
    return supply;
}
