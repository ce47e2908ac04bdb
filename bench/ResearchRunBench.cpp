/*
 * Builds the inputs that the whole-run benchmarks share and the baseline they are measured
 * against. LearnKeywordList writes a keyword export as CSV text, and RunRequests turns that same
 * text into the addresses a run fetches. TimeFloor fetches those addresses with bare libcurl to
 * time the network alone. ShowMainWindow creates the forms and waits for the main window to be
 * exposed.
 */
#include "ResearchRunBench.h"

#include "app/Forms.h"
#include "app/Unit1.h"
#include "research/ResearchRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QWindow>
#include <curl/curl.h>

QByteArray LearnKeywordList() {
    const char* topics[] = {"guitar",  "piano",    "spanish",   "french",    "photography",
                            "cooking", "yoga",     "knitting",  "python",    "drawing",
                            "chess",   "golf",     "gardening", "investing", "marketing",
                            "writing", "painting", "swimming",  "baking",    "meditation",
                            "excel",   "sewing",   "singing",   "fishing",   "woodworking"};
    const char* intents[] = {
        "online",        "for beginners", "free",         "course",     "book",       "tutorial",
        "guide",         "tips",          "classes",      "lessons",    "at home",    "fast",
        "for kids",      "ebook",         "pdf",          "video",      "software",   "app",
        "secrets",       "made easy",     "step by step", "in 30 days", "for adults", "workshop",
        "certification", "basics",        "review",       "ideas",      "tools",      "jobs",
        "near me",       "cheap",         "program",      "training",   "videos",     "for seniors",
        "quickly",       "at night",      "with friends", "in english"};
    QByteArray csv = "term,monthly searches\nlearn,2000000\n";
    int n = 0;
    for (const char* topic : topics)
        for (const char* intent : intents) {
            // 25 topics times 40 intents give exactly 1,000 pairs; this check stops sooner only if
            // kRunSuggestions is set lower.
            if (n == kRunSuggestions)
                return csv;
            // Searches fall by 700 per term: n = 0 gets 900000 and n = 999 gets 200700, all below
            // the 2000000 of "learn".
            csv += QByteArray("learn ") + topic + " " + intent + "," +
                   QByteArray::number(900000 - 700 * n) + "\n";
            ++n;
        }
    return csv;
}

std::vector<QByteArray> RunRequests(const QByteArray& keywordList, const QByteArray& host) {
    std::vector<QByteArray> urls{SuggestionPageUrl("learn")};
    const QList<QByteArray> lines = keywordList.split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) { // past the header and "learn" itself
        // The term is the text before the first comma. The empty line after the final newline
        // gives an empty term and is skipped. Spaces become '+' and %22 quotes the term, so "learn
        // guitar online" becomes /search?p=%22learn+guitar+online%22.
        const QByteArray term = lines[i].left(lines[i].indexOf(','));
        if (!term.isEmpty())
            urls.push_back("http://" + host + "/search?p=%22" + QByteArray(term).replace(' ', '+') +
                           "%22");
    }
    return urls;
}

namespace {

// libcurl aborts a transfer whose write callback returns less than it was given, so the whole
// chunk is reported as taken.
std::size_t CountBytes(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

} // namespace

double TimeFloor(const std::vector<QByteArray>& urls, const QByteArray& socketPath) {
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& url : urls) {
        CURL* curl = curl_easy_init();
        if (!curl)
            return -1;
        std::size_t bytes = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // An empty proxy string keeps libcurl from using any proxy named in the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        if (!socketPath.isEmpty())
            curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, socketPath.constData());
        // Every request pays for a new connection.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || bytes == 0)
            return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

bool ShowMainWindow() {
    CreateForms();
    Form1->show();
    const auto exposed = [] { return Form1->windowHandle() && Form1->windowHandle()->isExposed(); };
    QElapsedTimer shown;
    shown.start();
    while (!exposed() && shown.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (exposed())
        return true;
    DestroyForms();
    return false;
}
