/*
 * Checks a finished workbook by walking its zip structure from the end. CheckWrittenWorkbook finds
 * the end record in the last bytes, requires the directory to sit right before it, and passes each
 * directory entry to CheckEntry. CheckEntry follows the entry to its local header, unpacks the
 * data, compares the checksum and checks the closing tag of XML parts. The first problem found is
 * returned as text; an empty text means every entry passed.
 */
#include "results/WorkbookCheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <zlib.h>

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr qsizetype kEndOfDirectorySize = 22;
constexpr qsizetype kDirectoryEntrySize = 46;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;

// Holds a reference, so the byte array must outlive it; u16 and u32 read little-endian without
// bounds checks, so callers test has() first.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool has(qsizetype at, qsizetype count) const {
        // Written as at <= size - count, not at + count <= size, so a huge count read from the
        // file cannot overflow the sum.
        return at >= 0 && count >= 0 && at <= bytes_.size() - count;
    }
    quint16 u16(qsizetype at) const {
        const auto* p = reinterpret_cast<const uchar*>(bytes_.constData() + at);
        return static_cast<quint16>(p[0] | (p[1] << 8));
    }
    quint32 u32(qsizetype at) const { return u16(at) | (static_cast<quint32>(u16(at + 2)) << 16); }
    QByteArray slice(qsizetype at, qsizetype count) const { return bytes_.mid(at, count); }
    const char* data(qsizetype at) const { return bytes_.constData() + at; }
    qsizetype size() const { return bytes_.size(); }

private:
    const QByteArray& bytes_;
};

// Negative window bits make zlib read raw deflate data without a header, the form zip entries
// hold. out must already have the recorded size; only a stream that ends exactly filling it
// succeeds, so too little or too much data fails.
bool Inflate(const char* data, qsizetype size, QByteArray& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == static_cast<uLong>(out.size());
    inflateEnd(&stream);
    return whole;
}

// A part cut short loses its end, so a part is whole when it closes the element it opened
// first. (The checksum has already vouched for every byte the zip holds.)
bool XmlPartIsWhole(const QByteArray& text) {
    qsizetype at = 0;
    for (;;) {
        at = text.indexOf('<', at);
        if (at < 0 || at + 1 >= text.size())
            return false;
        const char next = text.at(at + 1);
        // Declarations "<?" and comments or doctypes "<!" are skipped to their '>'; for "<?xml
        // ...?><Types ...>" the root is "Types", and the trimmed part must end with "</Types>".
        if (next != '?' && next != '!')
            break; // the root element
        at = text.indexOf('>', at);
        if (at < 0)
            return false;
    }
    qsizetype nameEnd = at + 1;
    while (nameEnd < text.size() && !QByteArrayView(" \t\r\n/>").contains(text.at(nameEnd)))
        ++nameEnd;
    const QByteArray root = text.mid(at + 1, nameEnd - at - 1);
    return text.trimmed().endsWith("</" + root + ">");
}

// Checks one entry of the directory at At; moves At to the next entry.
QString CheckEntry(const Reader& zip, qsizetype& at) {
    const QString damaged = QStringLiteral("The written workbook is damaged.");
    if (!zip.has(at, kDirectoryEntrySize) || zip.u32(at) != kDirectoryEntry)
        return damaged;
    const quint16 method = zip.u16(at + 10);
    const quint32 crc = zip.u32(at + 16);
    const qsizetype packed = zip.u32(at + 20);
    const qsizetype unpacked = zip.u32(at + 24);
    const qsizetype nameLength = zip.u16(at + 28);
    const qsizetype extraLength = zip.u16(at + 30);
    const qsizetype commentLength = zip.u16(at + 32);
    const qsizetype local = zip.u32(at + 42);
    const QByteArray name = zip.slice(at + kDirectoryEntrySize, nameLength);
    // at moves past the 46 fixed bytes and the name, extra and comment fields before anything else
    // is checked, so the caller's walk continues from the next entry.
    at += kDirectoryEntrySize + nameLength + extraLength + commentLength;

    if (!zip.has(local, kLocalHeaderSize) || zip.u32(local) != kLocalHeader)
        return damaged;
    // The data starts after the local header's own name and extra fields, whose lengths may differ
    // from the directory's.
    const qsizetype data = local + kLocalHeaderSize + zip.u16(local + 26) + zip.u16(local + 28);
    // The cap of 1 << 30 bytes keeps a corrupt recorded size from allocating a huge buffer.
    if (!zip.has(data, packed) || unpacked > (qsizetype(1) << 30))
        return damaged;
    QByteArray content(unpacked, Qt::Uninitialized);
    // Stored data must be as long packed as unpacked and is copied as it is; deflated data is
    // inflated; any other method counts as damage.
    if (method == kStored) {
        if (packed != unpacked)
            return damaged;
        content = zip.slice(data, packed);
    } else if (method != kDeflated || !Inflate(zip.data(data), packed, content)) {
        return damaged;
    }
    const uLong sum =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content.constData()),
              static_cast<uInt>(content.size()));
    if (sum != crc)
        return damaged;
    if ((name.endsWith(".xml") || name.endsWith(".rels")) && !XmlPartIsWhole(content))
        return QStringLiteral("The written workbook is incomplete (%1 is cut short).")
            .arg(QString::fromUtf8(name));
    return {};
}

} // namespace

QString CheckWrittenWorkbook(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    const Reader zip(bytes);

    // The directory's end record is the last thing written: the workbook library adds no
    // comment after it.
    const qsizetype end = zip.size() - kEndOfDirectorySize;
    if (!zip.has(end, kEndOfDirectorySize) || zip.u32(end) != kEndOfDirectory)
        return QStringLiteral("The written workbook is incomplete.");
    const int entries = zip.u16(end + 10);
    const qsizetype directorySize = zip.u32(end + 12);
    qsizetype at = zip.u32(end + 16);
    // The directory must end exactly where the end record starts, and a zip with no entries is
    // rejected.
    if (at + directorySize != end || entries == 0)
        return QStringLiteral("The written workbook is incomplete.");
    for (int i = 0; i < entries; ++i) {
        const QString problem = CheckEntry(zip, at);
        if (!problem.isEmpty())
            return problem;
    }
    // Entries whose lengths add up to more or less than directorySize leave the walk away from the
    // end record.
    if (at != end)
        return QStringLiteral("The written workbook is damaged.");
    return {};
}
