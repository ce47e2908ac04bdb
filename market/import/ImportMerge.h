#pragma once

#include "Market.h"
#include "import/TermImport.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace market {

// The user's lists merged from every file given: the same term from several files keeps its
// largest figure, and its spelling from the file that gave that figure.
class ImportedLists {
public:
    void add(TermImport&& file);

    // Term -> searches, in the order the terms first appeared.
    std::vector<Suggestion> keywords() const;
    // Term -> pages, in the order the terms first appeared.
    std::vector<std::pair<std::string, long long>> supply() const;

    // Hands the lists over to Market, leaving this empty. Suggestions come from the files only
    // when some file gave searches: a --keywords file with page counts alone must not empty the
    // market.
    void moveInto(Market& market);

private:
    struct List {
        std::vector<ImportedFigure> figures;
        std::unordered_map<std::string, std::size_t> index; // ListKey -> position, once merged
        void merge(std::vector<ImportedFigure>&& more);
    };
    List searches_;
    List pages_;
    std::vector<std::pair<std::string, MonthlySearches>> months_; // the first file's, a term
};

// The path of one file the user named, and what it supplies.
struct ImportFile {
    std::string path;
    ImportKind kind = ImportKind::Keywords;
};

// Files larger than this are refused rather than read into memory.
inline constexpr std::size_t kMaxImportFileBytes = 512u << 20;

// A file left out because it could not be opened, with the error that names it.
struct UnopenedFile {
    std::string path;
    std::string error;
};

// Reads and imports every file in order and hands the merged lists to Market. Each file adds
// one report line to Report. False, with Error naming the file, when a file cannot be read or
// gives no term: the service must not start on lists the user did not mean. Given Unopened, a
// file that cannot be opened at all (moved or deleted since it was listed) is left out and
// told there instead, so that the service still starts and can say which file is missing.
bool LoadImportFiles(const std::vector<ImportFile>& files, Market& market, std::string& report,
                     std::string& error, std::vector<UnopenedFile>* unopened = nullptr);

} // namespace market
