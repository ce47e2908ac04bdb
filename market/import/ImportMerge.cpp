/*
 * Reads each named import file into memory up to a size limit, imports it, and merges the per-term
 * figures of all files before handing them to Market. LoadImportFiles drives the sequence
 * ReadWholeFile, ImportTermFile and ImportedLists::add for each file, and calls moveInto only
 * after every file has succeeded, so a failure leaves Market untouched. Each List keeps its
 * figures in order of first appearance, plus an index from ListKey to position that is built only
 * once a second file adds to a list.
 */
#include "import/ImportMerge.h"

#include "BoundedFileRead.h"
#include "TermCase.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>

namespace market {

void ImportedLists::List::merge(std::vector<ImportedFigure>&& more) {
    // The first batch is moved in whole and unindexed, and clear() leaves the moved-from vector in
    // a known empty state.
    if (figures.empty()) { // one file's terms are distinct already; index them when more come
        figures = std::move(more);
        more.clear();
        return;
    }
    index.reserve(figures.size() + more.size());
    // The index is built from the figures already held only on the first later merge; after that,
    // each merge keeps it up to date.
    if (index.empty())
        for (std::size_t i = 0; i < figures.size(); ++i)
            index.emplace(ListKey(figures[i].term), i);
    figures.reserve(figures.size() + more.size());
    for (ImportedFigure& f : more) {
        // A new key records the position the figure is about to take. For a key already present,
        // the larger value replaces the old entry in place, along with its term and spelling: 100
        // followed by 300 gives 300 at the first position, while 100 followed by 100 keeps the
        // earlier entry.
        auto [it, inserted] = index.emplace(ListKey(f.term), figures.size());
        if (inserted)
            figures.push_back(std::move(f));
        else if (figures[it->second].value < f.value)
            figures[it->second] = std::move(f);
    }
    more.clear();
}

void ImportedLists::add(TermImport&& file) {
    searches_.merge(std::move(file.searches));
    pages_.merge(std::move(file.pages));
    // Monthly entries are appended in file order, without merging.
    for (auto& entry : file.months)
        months_.push_back(std::move(entry));
}

std::vector<Suggestion> ImportedLists::keywords() const {
    std::vector<Suggestion> out;
    out.reserve(searches_.figures.size());
    for (const ImportedFigure& f : searches_.figures)
        out.push_back({f.term, f.value});
    return out;
}

std::vector<std::pair<std::string, long long>> ImportedLists::supply() const {
    std::vector<std::pair<std::string, long long>> out;
    out.reserve(pages_.figures.size());
    for (const ImportedFigure& f : pages_.figures)
        out.emplace_back(f.term, f.value);
    return out;
}

void ImportedLists::moveInto(Market& market) {
    // The index is cleared first so that it is empty by the time the figures are moved out.
    searches_.index.clear(); // before the figures grow into their new home
    pages_.index.clear();
    if (!searches_.figures.empty()) {
        std::vector<Suggestion> keywords;
        keywords.reserve(searches_.figures.size());
        // Terms are moved out, not copied, since the figures are cleared right after.
        for (ImportedFigure& f : searches_.figures)
            keywords.push_back({std::move(f.term), f.value});
        searches_.figures.clear();
        market.setKeywords(std::move(keywords));
    }
    // An empty months_ leaves Market's monthly searches untouched; the clear afterwards leaves the
    // moved-from vector empty either way.
    if (!months_.empty())
        market.setKeywordMonths(std::move(months_));
    months_.clear();
    if (!pages_.figures.empty()) {
        // supply() is const and copies the pages list before the figures are cleared.
        const std::vector<std::pair<std::string, long long>> pages = supply();
        pages_.figures.clear();
        market.setSupply(pages);
    }
}

namespace {

std::string NotAFileReason(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a named pipe (FIFO), not a file; save the list to a file first";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    return "is not a regular file";
}

// The whole file, or nullopt with Error set; Opened tells whether the file could be opened.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error,
                                         bool& opened) {
    // Cleared first, so that a successful read leaves error empty.
    error.clear();
    std::string bytes;
    const BoundedFileRead read = ReadBoundedFile(path, kMaxImportFileBytes, bytes);
    // Every outcome except CannotOpen counts as opened, so a folder or a file that is too large
    // still fails the load.
    opened = read.outcome != BoundedFileRead::Outcome::CannotOpen;
    switch (read.outcome) {
    case BoundedFileRead::Outcome::Read:
        return bytes;
    case BoundedFileRead::Outcome::CannotOpen:
        error = path + ": cannot be opened: " + std::strerror(read.error);
        break;
    case BoundedFileRead::Outcome::CannotRead:
        error = path + ": cannot be read: " + std::strerror(read.error);
        break;
    case BoundedFileRead::Outcome::NotRegular:
        error = path + ": " + NotAFileReason(read.mode);
        break;
    case BoundedFileRead::Outcome::TooLarge:
        // The shift turns bytes into MiB: 512 << 20 shifted back by 20 gives "larger than 512 MB".
        error =
            path + ": larger than " + std::to_string(kMaxImportFileBytes >> 20) + " MB, not read";
        break;
    }
    return std::nullopt;
}

} // namespace

bool LoadImportFiles(const std::vector<ImportFile>& files, Market& market, std::string& report,
                     std::string& error, std::vector<UnopenedFile>* unopened) {
    ImportedLists lists;
    for (const ImportFile& file : files) {
        TermImport imported;
        {
            bool opened = false;
            std::optional<std::string> bytes = ReadWholeFile(file.path, error, opened);
            // Only a file that could not be opened is skipped, and only when the caller gave
            // Unopened; its error moves into that list and is cleared so it does not carry over to
            // later files.
            if (!bytes && !opened && unopened) {
                unopened->push_back({file.path, error});
                error.clear();
                continue;
            }
            if (!bytes)
                return false;
            imported = ImportTermFile(*bytes, file.path, file.kind);
        } // the bytes go before the next file is read
        // A file that imports with errors stops the whole load, with the import's report as the
        // error.
        if (!imported.ok) {
            error = imported.report;
            return false;
        }
        report += imported.report + "\n";
        lists.add(std::move(imported));
    }
    lists.moveInto(market);
    return true;
}

} // namespace market
