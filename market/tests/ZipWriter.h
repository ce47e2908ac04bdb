#pragma once

// Zip archives and workbooks made in memory through libzip, for the benchmark and the fuzz target
// of the import: the parts a spreadsheet writes, around a sheet and shared strings of the caller's.

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace ziptest {

// The archive holding Entries (name, content), deflated; empty if libzip fails.
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr)
        return {};
    zip_source_keep(buffer); // still ours once the archive is closed
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(buffer);
        zip_source_free(buffer);
        return {};
    }
    for (const auto& [name, content] : entries) {
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (data == nullptr || zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(data);
    }
    std::string out;
    const bool closed = zip_close(archive) == 0;
    if (!closed)
        zip_discard(archive);
    if (closed && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            if (zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size)) != size)
                out.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// A workbook whose one sheet, "Keyword Stats", has the sheet part SheetXml (a <worksheet>) and,
// when given, the shared strings part SharedStringsXml (an <sst>).
inline std::string WorkbookOf(const std::string& sheetXml, const std::string& sharedStringsXml) {
    const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats."
         "org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships><Relationship "
                        "Id=\"rId1\" Type=\"" +
                            relationships +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns:r=\"" + relationships +
             "\"><sheets><sheet name=\"Keyword Stats\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships><Relationship Id=\"rId1\" "
         "Type=\"" +
             relationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             (sharedStringsXml.empty() ? std::string()
                                       : "<Relationship Id=\"rId2\" Type=\"" + relationships +
                                             "/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    if (!sharedStringsXml.empty())
        parts.emplace_back("xl/sharedStrings.xml", sharedStringsXml);
    return ZipOf(parts);
}

} // namespace ziptest
