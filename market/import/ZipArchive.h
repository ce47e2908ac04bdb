#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;

namespace market {

// A zip archive held in memory, read through libzip: the names of its entries and their
// contents. Workbooks (.xlsx) and the search console's exports are zip archives.
class ZipArchive {
public:
    // Whether Bytes open as a zip archive does ("PK" and a local file or end record).
    static bool LooksLikeZip(std::string_view bytes);

    // Bytes must outlive the archive.
    explicit ZipArchive(std::string_view bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // Why the archive did not open, or why the last read failed.
    const std::string& error() const { return error_; }

    // The entries' names as stored, folders included ("xl/", "xl/workbook.xml").
    const std::vector<std::string>& names() const { return names_; }
    bool contains(std::string_view name) const;

    // The whole content of the entry called Name; nullopt, with error() set, when there is no such
    // entry, it cannot be unpacked (damaged, encrypted, an unknown method), or it unpacks to more
    // than MaxBytes.
    std::optional<std::string> read(std::string_view name, std::size_t maxBytes);

private:
    zip* archive_ = nullptr;
    std::vector<std::string> names_;
    std::string error_;
};

} // namespace market
