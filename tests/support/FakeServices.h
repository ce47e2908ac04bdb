#pragma once

#include "support/RawHttpServer.h"

#include <QByteArray>
#include <QList>
#include <string>
#include <vector>

// Both outside services on one loopback server. For a suggestion request on the term T (blanks
// sent as "%20") it answers a page of three rows, in this order: T, "T tips", "T books", with the
// Demands 300, 200 and 100 and the link texts in capitals on the first row. Every search request
// gets a page stating "of about 120". The constructor points CurrentServiceHosts() at the server
// and shortens the download limits; the destructor puts both back.
class FakeServices {
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    // The three Topics a run on Term adds, lower-cased as the walk reads them.
    static QList<QByteArray> topicsFor(const QByteArray& term);
    // The suggestion page for a term as it appears in the request ("%20" for blanks).
    static std::string suggestionPage(const std::string& sentTerm);

    // The request targets received so far ("/d/searchinventory/...", "/search?p=..."), in order.
    std::vector<std::string> targets() const;
    // The terms of the suggestion requests received so far, as sent.
    std::vector<std::string> suggestionTerms() const;

    RawHttpServer server;

private:
    QByteArray savedSuggestion_;
    QByteArray savedSearch_;
};
