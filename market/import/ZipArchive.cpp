/*
 * Opens a zip archive held in memory through libzip and unpacks its entries by name. The
 * constructor builds a buffer source over the caller's bytes and opens it read-only. It then
 * records each entry's name in index order, so an entry's position in names_ is its libzip index,
 * which read() uses to open and stat the entry. error_ holds why opening failed or why the last
 * read failed; read() clears it on entry.
 */
#include "import/ZipArchive.h"

#include <zip.h>

#include <algorithm>

namespace market {

namespace {

// A damaged header may claim any size: room is made for at most this much up front.
constexpr std::size_t kMaxReserve = 16u << 20;

// Copies the message into a string before zip_error_fini releases the error, and returns that
// copy.
std::string ErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

} // namespace

bool ZipArchive::LooksLikeZip(std::string_view bytes) {
    // A local file header opens an archive with entries; an end record alone, an empty one.
    return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
           bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

ZipArchive::ZipArchive(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        error_ = ErrorText(&error);
        return;
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        zip_source_free(source);
        error_ = ErrorText(&error);
        return;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // A missing name still takes its slot as an empty string, which keeps names_ aligned with
        // the archive's indexes.
        names_.emplace_back(name != nullptr ? name : "");
    }
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr)
        zip_discard(archive_);
}

bool ZipArchive::contains(std::string_view name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::size_t maxBytes) {
    error_.clear();
    const auto at = std::find(names_.begin(), names_.end(), name);
    if (archive_ == nullptr || at == names_.end()) {
        error_ = "no " + std::string(name) + " in the archive";
        return std::nullopt;
    }
    const auto index = static_cast<zip_uint64_t>(at - names_.begin());
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        error_ = std::string(name) + ": " + zip_strerror(archive_);
        return std::nullopt;
    }
    std::string content;
    zip_stat_t info;
    if (zip_stat_index(archive_, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) != 0)
        content.reserve(std::min<std::size_t>({info.size, maxBytes, kMaxReserve}));
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            error_ = std::string(name) + ": " + zip_file_strerror(file);
            break;
        }
        if (n == 0)
            break;
        // The limit is checked before appending, so content never exceeds maxBytes. For example,
        // with a 1 MB limit (1,048,576 bytes) and 1,000,000 bytes already read, a further
        // 65,536-byte chunk fails the read.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes) {
            error_ = std::string(name) + ": unpacks to more than " +
                     std::to_string(maxBytes >> 20) + " MB";
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    // error_ was cleared on entry, so any failure in the loop leaves it non-empty, and the partial
    // content is dropped.
    if (!error_.empty())
        return std::nullopt;
    return content;
}

} // namespace market
