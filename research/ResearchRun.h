#pragma once

#include "research/SuggestionWalk.h"

#include <QByteArray>

class ResearchHost;

// Downloads the suggestion page for Topic and walks it into the results table.
// Errors raised by the walk pass to the caller.
WalkEnd ResearchTopic(ResearchHost& host, const QByteArray& topic,
                      const SupplyLookupFn& lookupSupply, ResearchTicket ticket);

// The suggestion-service address for Topic: blanks as "%20", nothing else encoded.
QByteArray SuggestionPageUrl(const QByteArray& topic);
