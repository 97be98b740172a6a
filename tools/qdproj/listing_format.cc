// Tables and JSON of listing records.
#include "listing_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qdproj {
namespace {

constexpr size_t kCommentBytes = 32;  // the comment field less its NUL

std::string Format(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < sizeof line) return std::string(line, length);
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    longer.resize(static_cast<size_t>(length));
    return longer;
}

}  // namespace

const char* FileTypeWord(uint16_t type, Listing listing) {
    // A project's listing is 0, a tool's its DB_APP_ number.
    constexpr int32_t kListingNumbers[] = {0, DB_APP_MAPLE, DB_APP_BIRCH, DB_APP_CEDAR};
    const char* word = QDFileTypeWord(type, kListingNumbers[static_cast<int>(listing)]);
    return word != nullptr ? word : "unknown";
}

std::string FatDateTime(uint16_t date, uint16_t time) {
    QDFATSTAMP stamp;
    QDFatStampFields(date, time, &stamp);
    return Format("%04d-%02d-%02d %02d:%02d:%02d", stamp.year, stamp.month, stamp.day, stamp.hour,
                  stamp.minute, stamp.second);
}

std::string AttributeLetters(uint8_t attributes) {
    struct Letter {
        uint8_t bit;
        char letter;
    };
    constexpr Letter kLetters[] = {
        {0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x10, 'D'}, {0x20, 'A'},
    };
    std::string letters;
    for (const Letter& l : kLetters) {
        if ((attributes & l.bit) != 0) letters += l.letter;
    }
    return letters.empty() ? "-" : letters;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string_view RecordName(const STFILEINFO& record) {
    return std::string_view(record.fileName, strnlen(record.fileName, sizeof record.fileName));
}

std::string_view RecordCommentBytes(const STFILEINFO& record) {
    return std::string_view(record.comment, kCommentBytes);
}

std::string_view RecordComment(const STFILEINFO& record) {
    std::string_view comment = RecordCommentBytes(record);
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\0')) {
        comment.remove_suffix(1);
    }
    return comment;
}

namespace {

// The size of record i: whole from the details where they are given.
uint64_t SizeOf(const std::vector<STFILEINFO>& records, const ListingDetails& details, size_t i) {
    if (i < details.sizes.size()) return details.sizes[i];
    return records[i].fileSize > 0 ? static_cast<uint64_t>(records[i].fileSize) : 0;
}

// Whether record i names an entry that is known to be no regular file.
bool IsSpecial(const ListingDetails& details, size_t i) {
    return i < details.kinds.size() && details.kinds[i] != QD_ENTRY_FILE;
}

}  // namespace

const char* EntryKindWord(int32_t kind) {
    switch (kind) {
        case QD_ENTRY_FILE:
            return "file";
        case QD_ENTRY_FOLDER:
            return "folder";
        case QD_ENTRY_LINK:
            return "link";
    }
    return "other";
}

std::string ListingTable(const std::vector<STFILEINFO>& records, Listing listing,
                         const ListingDetails& details) {
    const bool attributes = listing == Listing::kProject;
    std::string table =
        Format("%-12s  %-23s  %-10s  %-19s  %10s  %s\n", "NAME", "TYPE",
               attributes ? "ATTRIBUTES" : "SUB-TYPE", "MODIFIED", "SIZE", "COMMENT");
    size_t special = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        const std::string flags =
            attributes ? Format("%-5s 0x%02x", AttributeLetters(record.subType).c_str(),
                                static_cast<unsigned>(record.subType))
                       : Format("%u", static_cast<unsigned>(record.subType));
        const bool isSpecial = IsSpecial(details, i);
        special += isSpecial ? 1 : 0;
        const std::string size =
            isSpecial ? std::string("-") : std::to_string(SizeOf(records, details, i));
        const std::string comment =
            isSpecial ? std::string("(no regular file: a FIFO, device node or socket)")
                      : Printable(RecordComment(record));
        std::string line = Format(
            "%-12s  %2u %-20s  %-10s  %-19s  %10s  %s", Printable(RecordName(record)).c_str(),
            static_cast<unsigned>(record.fileType), FileTypeWord(record.fileType, listing),
            flags.c_str(), FatDateTime(record.fileDate, record.fileTime).c_str(), size.c_str(),
            comment.c_str());
        while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty comment
        table += line + "\n";
    }
    table += Counted(records.size(), "file", "files");
    if (special != 0) table += Format(" (%zu no regular file)", special);
    return table + "\n";
}

std::string ListingJson(const std::vector<STFILEINFO>& records, Listing listing,
                        const ListingDetails& details) {
    if (records.empty()) return "[]\n";
    std::string json = "[\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        json += Format("  {\"name\": %s, \"nameBytes\": \"%s\", \"type\": %u, \"typeName\": %s, ",
                       JsonString(RecordName(record)).c_str(), Hex(RecordName(record)).c_str(),
                       static_cast<unsigned>(record.fileType),
                       JsonString(FileTypeWord(record.fileType, listing)).c_str());
        if (i < details.kinds.size()) {
            json += Format("\"entry\": \"%s\", ", EntryKindWord(details.kinds[i]));
        }
        if (listing == Listing::kProject) {
            json += Format("\"attributes\": %u, \"attributeLetters\": %s, ",
                           static_cast<unsigned>(record.subType),
                           JsonString(AttributeLetters(record.subType)).c_str());
        } else {
            json += Format("\"subType\": %u, ", static_cast<unsigned>(record.subType));
        }
        json +=
            Format("\"fileDate\": %u, \"fileTime\": %u, \"modified\": %s, \"size\": %" PRIu64
                   ", \"comment\": %s, \"commentBytes\": \"%s\"}%s\n",
                   static_cast<unsigned>(record.fileDate), static_cast<unsigned>(record.fileTime),
                   JsonString(FatDateTime(record.fileDate, record.fileTime)).c_str(),
                   SizeOf(records, details, i), JsonString(RecordComment(record)).c_str(),
                   Hex(RecordCommentBytes(record)).c_str(), i + 1 < records.size() ? "," : "");
    }
    return json + "]\n";
}

}  // namespace qdproj
