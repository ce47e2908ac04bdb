#pragma once

#include <QByteArray>

class ResearchHost;

// The number of pages that hold Topic as an exact phrase, as the search page states it:
// digits, "?" when the page has no count, "0" when the count is unreadable, "" for "".
QByteArray LookupSupply(ResearchHost& host, const QByteArray& topic);
