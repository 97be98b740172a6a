// Tables and JSON of listing records.
#include "listing_format.h"

#include <charconv>
#include <cstring>

namespace qdproj {
namespace {

constexpr size_t kCommentBytes = 32;  // the comment field less its NUL
constexpr char kHexDigits[] = "0123456789abcdef";

// Text left-aligned in width bytes, as printf's %-Ns pads it; longer text
// stands whole.
void AppendPadded(std::string* out, std::string_view text, size_t width) {
    out->append(text);
    if (text.size() < width) out->append(width - text.size(), ' ');
}

// Text right-aligned in width bytes, as printf's %Ns.
void AppendRightAligned(std::string* out, std::string_view text, size_t width) {
    if (text.size() < width) out->append(width - text.size(), ' ');
    out->append(text);
}

// A number in decimal with at least digits digits (zeros in front), as
// printf's %0Nu; digits 0 or 1 adds none.
void AppendNumber(std::string* out, uint64_t value, size_t digits = 0) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const auto length = static_cast<size_t>(end - text);
    if (length < digits) out->append(digits - length, '0');
    out->append(text, length);
}

// A field of STFILEINFO or QDFATSTAMP as the number it holds.
uint64_t Unsigned(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

void AppendFatDateTime(std::string* out, uint16_t date, uint16_t time) {
    QDFATSTAMP stamp;
    QDFatStampFields(date, time, &stamp);
    // The fields are bit fields of the stamp: never negative.
    AppendNumber(out, Unsigned(stamp.year), 4);
    out->push_back('-');
    AppendNumber(out, Unsigned(stamp.month), 2);
    out->push_back('-');
    AppendNumber(out, Unsigned(stamp.day), 2);
    out->push_back(' ');
    AppendNumber(out, Unsigned(stamp.hour), 2);
    out->push_back(':');
    AppendNumber(out, Unsigned(stamp.minute), 2);
    out->push_back(':');
    AppendNumber(out, Unsigned(stamp.second), 2);
}

}  // namespace

const char* FileTypeWord(uint16_t type, Listing listing) {
    // A project's listing is 0, a tool's its DB_APP_ number.
    constexpr int32_t kListingNumbers[] = {0, DB_APP_MAPLE, DB_APP_BIRCH, DB_APP_CEDAR};
    const char* word = QDFileTypeWord(type, kListingNumbers[static_cast<int>(listing)]);
    return word != nullptr ? word : "unknown";
}

std::string FatDateTime(uint16_t date, uint16_t time) {
    std::string text;
    AppendFatDateTime(&text, date, time);
    return text;
}

// Letters follow the order of the table, so 0x21 gives "RA". Bits outside the table add nothing,
// and 0x08 alone gives "-"; ListingTable prints the hex value alongside.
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

// Zero takes the plural form.
std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A name that fills the whole field has no NUL, so the search is bounded by the field size. The
// view points into record and must not outlive it.
std::string_view RecordName(const STFILEINFO& record) {
    return std::string_view(record.fileName, strnlen(record.fileName, sizeof record.fileName));
}

// Always the full 32 bytes, padding included, whatever NULs they contain.
std::string_view RecordCommentBytes(const STFILEINFO& record) {
    return std::string_view(record.comment, kCommentBytes);
}

// Only trailing spaces and NULs are dropped. A NUL in the middle stays and is later shown escaped,
// and a comment of nothing but padding becomes empty.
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
    std::string table;
    AppendPadded(&table, "NAME", 12);
    table += "  ";
    AppendPadded(&table, "TYPE", 23);
    table += "  ";
    AppendPadded(&table, attributes ? "ATTRIBUTES" : "SUB-TYPE", 10);
    table += "  ";
    AppendPadded(&table, "MODIFIED", 19);
    table += "  ";
    AppendRightAligned(&table, "SIZE", 10);
    table += "  COMMENT\n";
    // Every line is made in the one table text: no text of its own per field.
    StringSink sink(&table);
    std::string flags;
    char size[24];
    size_t special = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        const size_t lineStart = table.size();
        AppendPrintable(RecordName(record), &sink);
        if (table.size() - lineStart < 12) table.append(12 - (table.size() - lineStart), ' ');
        table += "  ";
        if (record.fileType < 10) table += ' ';
        AppendNumber(&table, record.fileType);
        table += ' ';
        AppendPadded(&table, FileTypeWord(record.fileType, listing), 20);
        table += "  ";
        flags.clear();
        if (attributes) {
            AppendPadded(&flags, AttributeLetters(record.subType), 5);
            flags += " 0x";
            flags += kHexDigits[record.subType >> 4];
            flags += kHexDigits[record.subType & 0x0f];
        } else {
            AppendNumber(&flags, record.subType);
        }
        AppendPadded(&table, flags, 10);
        table += "  ";
        AppendFatDateTime(&table, record.fileDate, record.fileTime);
        table += "  ";
        const bool isSpecial = IsSpecial(details, i);
        special += isSpecial ? 1 : 0;
        if (isSpecial) {
            AppendRightAligned(&table, "-", 10);
        } else {
            const auto end =
                std::to_chars(size, size + sizeof size, SizeOf(records, details, i)).ptr;
            AppendRightAligned(&table, std::string_view(size, static_cast<size_t>(end - size)), 10);
        }
        table += "  ";
        if (isSpecial) {
            table += "(no regular file: a FIFO, device node or socket)";
        } else {
            AppendPrintable(RecordComment(record), &sink);
        }
        while (table.size() > lineStart && table.back() == ' ') table.pop_back();  // no comment
        table += '\n';
    }
    table += Counted(records.size(), "file", "files");
    if (special != 0) {
        table += " (";
        AppendNumber(&table, special);
        table += " no regular file)";
    }
    return table + "\n";
}

std::string ListingJson(const std::vector<STFILEINFO>& records, Listing listing,
                        const ListingDetails& details) {
    if (records.empty()) return "[]\n";
    std::string json = "[\n";
    StringSink sink(&json);
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        json += "  {\"name\": ";
        AppendJsonString(RecordName(record), &sink);
        json += ", \"nameBytes\": \"";
        AppendHex(RecordName(record), &sink);
        json += "\", \"type\": ";
        AppendNumber(&json, record.fileType);
        json += ", \"typeName\": ";
        AppendJsonString(FileTypeWord(record.fileType, listing), &sink);
        json += ", ";
        if (i < details.kinds.size()) {
            json += "\"entry\": \"";
            json += EntryKindWord(details.kinds[i]);
            json += "\", ";
        }
        if (listing == Listing::kProject) {
            json += "\"attributes\": ";
            AppendNumber(&json, record.subType);
            json += ", \"attributeLetters\": ";
            AppendJsonString(AttributeLetters(record.subType), &sink);
            json += ", ";
        } else {
            json += "\"subType\": ";
            AppendNumber(&json, record.subType);
            json += ", ";
        }
        json += "\"fileDate\": ";
        AppendNumber(&json, record.fileDate);
        json += ", \"fileTime\": ";
        AppendNumber(&json, record.fileTime);
        json += ", \"modified\": \"";
        AppendFatDateTime(&json, record.fileDate, record.fileTime);  // digits and signs only
        json += "\", \"size\": ";
        AppendNumber(&json, SizeOf(records, details, i));
        json += ", \"comment\": ";
        AppendJsonString(RecordComment(record), &sink);
        json += ", \"commentBytes\": \"";
        AppendHex(RecordCommentBytes(record), &sink);
        json += i + 1 < records.size() ? "\"},\n" : "\"}\n";
    }
    return json + "]\n";
}

}  // namespace qdproj
