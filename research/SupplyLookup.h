#pragma once

#include <QByteArray>

class ResearchHost;

// The number of pages that hold Topic as an exact phrase, as the search page states it:
// digits, "?" when the page has no count, "0" when the count is unreadable, "" for "".
QByteArray LookupSupply(ResearchHost& host, const QByteArray& topic);

// The Supply text that a search page states: the count after its first "of about" up to the
// "for" within the 100 characters from the marker, without commas, full stops and blanks;
// "?" when the page has no "of about", "0" when nothing stands between the two.
QByteArray ReadSupplyCount(const QByteArray& page);
