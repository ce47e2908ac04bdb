#pragma once

#include <QByteArray>

#include <vector>

// What the whole-run benchmarks share: the keyword list the market serves, the addresses a run
// asks for, the plain libcurl loop that is their floor, and the shown main window.

// How many suggestions a run lists.
constexpr int kRunSuggestions = 1000;

// A keyword export: "learn" itself and 1,000 longer terms holding it, most searched first.
QByteArray LearnKeywordList();

// The run's 1,001 addresses: the suggestion page for "learn", then one search page per term of
// KeywordList, each written the way the supply lookup writes it, on Host.
std::vector<QByteArray> RunRequests(const QByteArray& keywordList, const QByteArray& host);

// The network work alone: one fresh connection per request, the body counted and dropped,
// through the Unix socket at SocketPath when one is given. The seconds taken, or a negative
// value when a request failed.
double TimeFloor(const std::vector<QByteArray>& urls, const QByteArray& socketPath = {});

// Makes and shows the main window (offscreen) and waits up to 5 s for it to be exposed, so every
// row is painted as it arrives. False when it never was; the forms are then destroyed.
bool ShowMainWindow();
