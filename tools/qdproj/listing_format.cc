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

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7f; }

// The length of the well-formed UTF-8 sequence of a printable character at
// the start of bytes (no overlong forms, surrogates or C1 controls), or 0.
size_t PrintableUtf8Length(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10ffff) return 0;
    if (code >= 0xd800 && code <= 0xdfff) return 0;  // surrogates
    if (code <= 0x9f) return 0;                      // C1 controls
    return length;
}

// Escapes bytes: printable ASCII and well-formed UTF-8 stand as they are,
// escape() writes every other byte.
template <typename Escape>
std::string EscapeBytes(std::string_view bytes, Escape escape) {
    std::string text;
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (IsPrintableAscii(byte)) {
            escape(byte, &text);  // quotes and backslashes
            ++i;
        } else if (size_t length = PrintableUtf8Length(bytes.substr(i)); length != 0) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            escape(byte, &text);
            ++i;
        }
    }
    return text;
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

std::string Printable(std::string_view bytes) {
    return EscapeBytes(bytes, [](unsigned char byte, std::string* text) {
        if (byte == '\\') {
            *text += "\\\\";
        } else if (IsPrintableAscii(byte)) {
            *text += static_cast<char>(byte);
        } else {
            *text += Format("\\x%02x", byte);
        }
    });
}

std::string ForTerminal(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            text += Format("\\x%02x", byte);
        } else {
            text += c;
        }
    }
    return text;
}

std::string JsonString(std::string_view bytes) {
    return "\"" +
           EscapeBytes(bytes,
                       [](unsigned char byte, std::string* text) {
                           if (byte == '"' || byte == '\\') {
                               *text += '\\';
                               *text += static_cast<char>(byte);
                           } else if (IsPrintableAscii(byte)) {
                               *text += static_cast<char>(byte);
                           } else {
                               *text += Format("\\u%04x", byte);
                           }
                       }) +
           "\"";
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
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

// The size of record i: whole from sizes where they are given.
uint64_t SizeOf(const std::vector<STFILEINFO>& records, const std::vector<uint64_t>& sizes,
                size_t i) {
    if (i < sizes.size()) return sizes[i];
    return records[i].fileSize > 0 ? static_cast<uint64_t>(records[i].fileSize) : 0;
}

}  // namespace

std::string ListingTable(const std::vector<STFILEINFO>& records, Listing listing,
                         const std::vector<uint64_t>& sizes) {
    const bool attributes = listing == Listing::kProject;
    std::string table =
        Format("%-12s  %-23s  %-10s  %-19s  %10s  %s\n", "NAME", "TYPE",
               attributes ? "ATTRIBUTES" : "SUB-TYPE", "MODIFIED", "SIZE", "COMMENT");
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        const std::string flags =
            attributes ? Format("%-5s 0x%02x", AttributeLetters(record.subType).c_str(),
                                static_cast<unsigned>(record.subType))
                       : Format("%u", static_cast<unsigned>(record.subType));
        std::string line =
            Format("%-12s  %2u %-20s  %-10s  %-19s  %10" PRIu64 "  %s",
                   Printable(RecordName(record)).c_str(), static_cast<unsigned>(record.fileType),
                   FileTypeWord(record.fileType, listing), flags.c_str(),
                   FatDateTime(record.fileDate, record.fileTime).c_str(), SizeOf(records, sizes, i),
                   Printable(RecordComment(record)).c_str());
        while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty comment
        table += line + "\n";
    }
    table += Format("%zu %s\n", records.size(), records.size() == 1 ? "file" : "files");
    return table;
}

std::string ListingJson(const std::vector<STFILEINFO>& records, Listing listing,
                        const std::vector<uint64_t>& sizes) {
    if (records.empty()) return "[]\n";
    std::string json = "[\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const STFILEINFO& record = records[i];
        json +=
            Format("  {\"name\": %s, \"type\": %u, \"typeName\": %s, ",
                   JsonString(RecordName(record)).c_str(), static_cast<unsigned>(record.fileType),
                   JsonString(FileTypeWord(record.fileType, listing)).c_str());
        if (listing == Listing::kProject) {
            json += Format("\"attributes\": %u, \"attributeLetters\": %s, ",
                           static_cast<unsigned>(record.subType),
                           JsonString(AttributeLetters(record.subType)).c_str());
        } else {
            json += Format("\"subType\": %u, ", static_cast<unsigned>(record.subType));
        }
        json += Format(
            "\"fileDate\": %u, \"fileTime\": %u, \"modified\": %s, \"size\": %" PRIu64
            ", \"comment\": %s, \"commentBytes\": %s}%s\n",
            static_cast<unsigned>(record.fileDate), static_cast<unsigned>(record.fileTime),
            JsonString(FatDateTime(record.fileDate, record.fileTime)).c_str(),
            SizeOf(records, sizes, i), JsonString(RecordComment(record)).c_str(),
            JsonString(Hex(RecordCommentBytes(record))).c_str(), i + 1 < records.size() ? "," : "");
    }
    return json + "]\n";
}

}  // namespace qdproj
