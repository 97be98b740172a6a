// What every database driver shares: the state of the public workspace,
// database and recordset objects, field values, the map from declared SQL
// types onto field type codes, and the choice of driver by a file's first
// bytes.
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/ascii.h"
#include "platform/file_type.h"
#include "platform/path.h"

namespace qdprojectdb::engine {
namespace {

using platform::EqualNoCaseAscii;
using platform::UpperAscii;

[[noreturn]] void ThrowNotOpen(const char* what) {
    throw EngineException(EngineException::kObjectNotOpen, 0, std::string(what) + " is not open");
}

[[noreturn]] void ThrowMisuse(const char* what) {
    throw EngineException(EngineException::kNoLibraryError, kEngineMisuse, what);
}

// SQLite reads a file name that begins with "file:" as a URI, and ":memory:"
// as a private in-memory database. "./" in front of a name relative to the
// current folder keeps it a plain file. A path that is absolute by the
// system's rule, begins at a root, or begins with a drive ("C:x" on Windows,
// a plain name on POSIX) can be neither and goes as it is. An empty name
// would open a private temporary database.
std::string EnginePath(const char* path) {
    if (path == nullptr || *path == '\0') {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "no database file name");
    }
    const std::string_view given(path);
    // Both separators begin at a root wherever the system takes the path:
    // Windows, too, reads "/x" as the root of the current drive.
    if (platform::IsAbsolutePath(given) || given[0] == '\\' || given[0] == '/' ||
        (given.size() >= 2 && given[1] == ':')) {
        return path;
    }
    return std::string("./") + path;
}

// The password of a connect string ";PWD=secret" (keys without regard to
// case, other parts ignored); empty when none is given.
std::string PasswordOf(std::string_view connect) {
    // One part is taken off the front in each pass. For ";PWD=secret" the first part is empty, has
    // no equals sign and is skipped; the second one yields "secret".
    while (!connect.empty()) {
        size_t end = connect.find(';');
        std::string_view part = connect.substr(0, end);
        // The rest is cut off before the part is looked at, so that the continue below still moves
        // on and the loop ends.
        connect = end == std::string_view::npos ? std::string_view() : connect.substr(end + 1);
        size_t equals = part.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = part.substr(0, equals);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        // The value is everything after the first equals sign, blanks and further equals signs
        // included: "PWD=a=b" gives "a=b". A semicolon ends it, so a password cannot contain one.
        // The first PWD wins.
        if (EqualNoCaseAscii(key, "PWD")) return std::string(part.substr(equals + 1));
    }
    return {};
}

// Dates are days since 1899-12-30; that day is 25569 days before 1970-01-01.
constexpr int64_t kDateEpochOffset = 25569;
// 9999-12-31 and 0100-01-01 as dates: the range that renders as a date.
constexpr double kLatestDate = 2958465.0;
constexpr double kEarliestDate = -657434.0;

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is shifted by 399 first to round down:
    // year -1 gives era -1, not 0. The year within the era then stays in 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m. April is m =
    // 1: 155 / 5 = 31, the length of March.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 itself the era is 4 and the day of the era 135080: 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, with the same eras and years beginning in March. The two must be
// changed together, or a parsed date no longer prints as it was written.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    // Rounds down for negative day counts, as DaysFromCivil does for years, so that the day of the
    // era stays in 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era, 146096, which would otherwise come out as year 400 instead of 399.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The month counted from March, 0 to 11. Values 10 and 11 are January and February, which lie
    // in the next calendar year; the last statement adds that year back.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// The month must be 1 to 12, since it indexes the array. ParseDateText tests the month first in
// the same condition and relies on the short circuit.
int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 has
    // none.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly count decimal digits at text[*at].
bool ReadDigits(std::string_view text, size_t* at, size_t count, int* value) {
    // On failure neither *at nor *value is written, here or in the loop; both are set together
    // once all the digits have been read.
    if (*at + count > text.size()) return false;
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[*at + i];
        if (c < '0' || c > '9') return false;
        // The callers in this file ask for two or four digits, so an int cannot overflow. A much
        // larger count would need a wider type.
        result = result * 10 + (c - '0');
    }
    *at += count;
    *value = result;
    return true;
}

// "HH:MM[:SS[.fraction]]" from text[*at] to its end, as a fraction of a day.
bool ReadTime(std::string_view text, size_t at, double* fraction) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The length is tested before each text[at++], so a text that stops early, such as "12", is
    // refused without reading past its end.
    if (!ReadDigits(text, &at, 2, &hour) || at >= text.size() || text[at++] != ':' ||
        !ReadDigits(text, &at, 2, &minute)) {
        return false;
    }
    double fractionOfSecond = 0.0;
    // Seconds may be left out, but whatever follows the minutes has to be a colon and two digits.
    // With the checks below, no trailing character is ignored.
    if (at < text.size()) {
        if (text[at++] != ':' || !ReadDigits(text, &at, 2, &second)) return false;
        if (at < text.size()) {
            // A point must be followed by at least one digit: "10:00:00." is refused.
            if (text[at++] != '.' || at >= text.size()) return false;
            double scale = 0.1;
            // Each digit weighs a tenth of the one before, so ".25" adds 0.2 and then 0.05. The
            // number of digits is not limited.
            for (; at < text.size(); ++at, scale /= 10) {
                if (text[at] < '0' || text[at] > '9') return false;
                fractionOfSecond += (text[at] - '0') * scale;
            }
        }
    }
    // 24:00 and a leap second of 60 are refused, so the result stays below 1 and cannot spill into
    // the next day. "06:30" gives 23400 / 86400, about 0.2708.
    if (hour > 23 || minute > 59 || second > 59) return false;
    *fraction = ((hour * 60 + minute) * 60 + second + fractionOfSecond) / 86400.0;
    return true;
}

// Accepts both cases and returns -1 for any other character, which ParseGuidText uses as its
// validity test before it combines digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal text through the C library: the standard library's integer
// conversions would put template statics of their own among the shared
// library's exported symbols.
std::string DecimalText(long long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "%lld", value);
    return buffer;
}

// Writes the shortest text that reads back as the same double, with a point whatever the locale.
// to_chars adds no terminator, hence the append by range; its longest result for a double has 24
// characters and fits the buffer.
void AppendDouble(double value, std::string* out) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (error == std::errc()) out->append(buffer, end);
}

std::string FormatDate(double days) {
    std::string text;
    // The whole part (toward zero) is the day, the fraction's absolute value
    // the time, also for negatives: every day from the first to the last
    // renders as a date, whatever its time.
    const double whole = std::trunc(days);
    if (!(whole >= kEarliestDate && whole <= kLatestDate)) {
        AppendDouble(days, &text);  // no calendar date: the number as it stands
        return text;
    }
    auto day = static_cast<int64_t>(whole);
    auto seconds = static_cast<int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    // To the nearest second, which may be the next day's first; the last
    // day's last second stays on that day.
    if (seconds >= 86400) {
        if (whole == kLatestDate) {
            seconds = 86399;
        } else {
            seconds -= 86400;
            day += 1;
        }
    }
    int64_t year = 0;
    int month = 0;
    int dayOfMonth = 0;
    CivilFromDays(day - kDateEpochOffset, &year, &month, &dayOfMonth);
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(year), month, dayOfMonth, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buffer;
}

// Currency is held in ten-thousandths of a unit, so the text has exactly four decimals: 12345
// prints as "1.2345".
std::string FormatCurrency(int64_t units) {
    // Unsigned arithmetic so that the most negative amount has a magnitude.
    uint64_t magnitude =
        units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    char buffer[32];
    // The sign is printed on its own because the whole part can be zero: -5 has to come out as
    // "-0.0005", and a zero carries no sign.
    std::snprintf(buffer, sizeof(buffer), "%s%llu.%04llu", units < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return buffer;
}

// Needs 16 bytes in b, which it indexes up to 15 without looking at the size. The result is the
// 38-character form with braces that ParseGuidText accepts.
std::string FormatGuid(const std::string& b) {
    // Goes through unsigned char because char may be signed; a byte of 0xFF would otherwise widen
    // to FFFFFFFF and break the two-digit format.
    auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
    char buffer[40];
    // The first three groups are numbers stored with their lowest byte first, so their bytes are
    // printed in reverse; the last two groups go in stored order.
    std::snprintf(buffer, sizeof(buffer),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u(3),
                  u(2), u(1), u(0), u(5), u(4), u(7), u(6), u(8), u(9), u(10), u(11), u(12), u(13),
                  u(14), u(15));
    return buffer;
}

// Casting a double outside the 64-bit range is undefined, so the ends are handled first. The bound
// is 2^63 itself, which a double holds exactly, while the largest int64_t is not representable.
// What remains is truncated towards zero.
int64_t ClampToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The plain decimal text of sign * magnitude / 10^scale, the magnitude being
// 128 bits in four 32-bit words, the most significant first.
std::string DecimalNumberText(bool negative, uint32_t (&words)[4], int32_t scale) {
    std::string reversed;  // digits, least significant first
    // Each pass divides the whole 128-bit number by 10^9 and takes nine digits from the remainder.
    // The words end as zero, so the caller's array is used up. A magnitude of zero skips the loop
    // and leaves no digits.
    while ((words[0] | words[1] | words[2] | words[3]) != 0) {
        uint64_t remainder = 0;
        for (uint32_t& word : words) {
            // Long division from the highest word down. The remainder is below 10^9, so the
            // quotient of this step fits the 32-bit word it is written to.
            const uint64_t current = (remainder << 32) | word;
            word = static_cast<uint32_t>(current / 1000000000u);
            remainder = current % 1000000000u;
        }
        // Nine digits are added even when the remainder is shorter, because zeros inside the
        // number count. The surplus zeros of the last group are at the back of the string and are
        // stripped after the loop.
        for (int i = 0; i < 9; ++i, remainder /= 10) {
            reversed += static_cast<char>('0' + remainder % 10);
        }
    }
    while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
    // Taken before the padding below adds zeros, since an empty string is what marks the value as
    // zero. It keeps a negative zero from printing as "-0".
    const bool zero = reversed.empty();
    // The scale must not be negative, or this cast would give a huge count of padding zeros;
    // SetDecimal clamps it beforehand.
    const auto places = static_cast<size_t>(scale);
    while (reversed.size() <= places) reversed += '0';  // one digit before the point at least
    std::string text = negative && !zero ? "-" : "";
    // Reads the digits back to front and sets the point when as many digits as places remain.
    // Magnitude 5 at scale 2 is padded to "500" and printed as "0.05".
    for (size_t i = reversed.size(); i > 0; --i) {
        if (i == places && places > 0) text += '.';
        text += reversed[i - 1];
    }
    return text;
}

// A decimal's text as a whole number of 10^-places units: truncated towards
// zero, or rounded half away from zero; clamped to the 64-bit range.
int64_t ScaledDecimal(std::string_view text, int places, bool round) {
    // The text is expected in the form DecimalNumberText writes: an optional minus, digits and at
    // most one point. The characters are not checked here.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    uint64_t magnitude = 0;
    bool overflow = false;
    // Appends one decimal digit. The test comes before the multiplication, which may wrap; the
    // flag then makes the wrapped value irrelevant, as the limit replaces it below.
    auto push = [&](char digit) {
        const auto d = static_cast<uint64_t>(digit - '0');
        if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
        magnitude = magnitude * 10 + d;
    };
    for (char c : whole) push(c);
    // A fraction shorter than the wanted places is filled with zeros: "1.5" with four places is
    // 15000.
    for (int i = 0; i < places; ++i) {
        push(static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] : '0');
    }
    // The first dropped digit decides, and working on the magnitude makes halves go away from
    // zero. "1.23456" with four places gives 12345, then 12346 because of the 6.
    if (round && static_cast<size_t>(places) < fraction.size() &&
        fraction[static_cast<size_t>(places)] >= '5') {
        // The increment would wrap the largest value to zero, which would then pass the limit
        // test.
        if (magnitude == UINT64_MAX) overflow = true;
        ++magnitude;
    }
    // The negative range reaches one further than the positive one, so the most negative 64-bit
    // number is kept exactly.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (overflow || magnitude > limit) magnitude = limit;
    // The negation is done unsigned, since the magnitude 2^63 has no positive int64_t counterpart.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Faults that tests switch on through SetEngineFaultsForTesting. They are atomic because they are
// shared by the whole process and may be read on another thread while a test sets them.
std::atomic<bool> faultInitialization{false};
std::atomic<bool> faultWorkspaceClose{false};
std::atomic<bool> faultRecordsetClose{false};

// Names must be stored as ShapeOfDeclaredType normalises them: upper case, single blanks between
// words, no brackets. An entry written otherwise would not match.
struct TypeName {
    std::string_view name;
    int16_t type;
};

// Declared SQL types by name, after upper-casing, dropping any bracketed
// size and folding runs of blanks. Names from SQLite's documentation, common
// SQL dialects and the Jet SQL synonyms.
constexpr TypeName kTypeNames[] = {
    {"BOOLEAN", kTypeBoolean},
    {"BOOL", kTypeBoolean},
    {"BIT", kTypeBoolean},
    {"YESNO", kTypeBoolean},
    {"LOGICAL", kTypeBoolean},
    {"BYTE", kTypeByte},
    {"TINYINT", kTypeByte},
    {"INTEGER1", kTypeByte},
    {"SMALLINT", kTypeInteger},
    {"SHORT", kTypeInteger},
    {"INT2", kTypeInteger},
    {"INTEGER2", kTypeInteger},
    {"INTEGER", kTypeLong},
    {"INT", kTypeLong},
    {"LONG", kTypeLong},
    {"INT4", kTypeLong},
    {"INTEGER4", kTypeLong},
    {"MEDIUMINT", kTypeLong},
    {"COUNTER", kTypeLong},
    {"CURRENCY", kTypeCurrency},
    {"MONEY", kTypeCurrency},
    {"SINGLE", kTypeSingle},
    {"FLOAT4", kTypeSingle},
    {"IEEESINGLE", kTypeSingle},
    {"REAL", kTypeDouble},
    {"DOUBLE", kTypeDouble},
    {"DOUBLE PRECISION", kTypeDouble},
    {"FLOAT", kTypeDouble},
    {"FLOAT8", kTypeDouble},
    {"IEEEDOUBLE", kTypeDouble},
    {"NUMBER", kTypeDouble},
    {"NUMERIC", kTypeDouble},
    {"DECIMAL", kTypeDouble},
    {"DATE", kTypeDate},
    {"DATETIME", kTypeDate},
    {"TIME", kTypeDate},
    {"TIMESTAMP", kTypeDate},
    {"BINARY", kTypeBinary},
    {"VARBINARY", kTypeBinary},
    {"TEXT", kTypeText},
    {"VARCHAR", kTypeText},
    {"CHAR", kTypeText},
    {"CHARACTER", kTypeText},
    {"NCHAR", kTypeText},
    {"NVARCHAR", kTypeText},
    {"VARYING CHARACTER", kTypeText},
    {"NATIVE CHARACTER", kTypeText},
    {"ALPHANUMERIC", kTypeText},
    {"BLOB", kTypeLongBinary},
    {"LONGBINARY", kTypeLongBinary},
    {"LONGBLOB", kTypeLongBinary},
    {"OLEOBJECT", kTypeLongBinary},
    {"IMAGE", kTypeLongBinary},
    {"GENERAL", kTypeLongBinary},
    {"MEMO", kTypeMemo},
    {"LONGTEXT", kTypeMemo},
    {"LONGCHAR", kTypeMemo},
    {"NOTE", kTypeMemo},
    {"CLOB", kTypeMemo},
    {"NTEXT", kTypeMemo},
    {"GUID", kTypeGuid},
    {"UUID", kTypeGuid},
    {"UNIQUEIDENTIFIER", kTypeGuid},
    {"BIGINT", kTypeBigInt},
    {"INT8", kTypeBigInt},
    {"INTEGER8", kTypeBigInt},
    {"UNSIGNED BIG INT", kTypeBigInt},
};

// Any other name takes the type of the storage class that SQLite gives it
// (its column affinity rules, in their order).
int16_t TypeByAffinity(std::string_view name) {
    auto has = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
    if (has("INT")) return kTypeLong;
    if (has("CLOB")) return kTypeMemo;
    if (has("CHAR") || has("TEXT")) return kTypeText;
    if (has("BLOB") || name.empty()) return kTypeLongBinary;
    return kTypeDouble;  // REAL affinity, and NUMERIC for every other name
}

}  // namespace

DatabaseFormat DetectDatabaseFormat(std::string_view firstBytes) {
    // The length is given because the signature ends in a zero byte, which a string_view made from
    // the literal alone would leave out.
    static constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
    // substr cuts to what is there, so a start shorter than 16 bytes, even an empty one, compares
    // unequal and does not throw.
    if (firstBytes.substr(0, kSqliteMagic.size()) == kSqliteMagic) return DatabaseFormat::kSqlite;
    // The engine name takes 15 bytes from offset 4, so 19 bytes are needed. Without the size test,
    // substr would throw for fewer than 4 bytes.
    std::string_view engineName = firstBytes.size() >= 19 ? firstBytes.substr(4, 15) : "";
    if (engineName == "Standard Jet DB" || engineName == "Standard ACE DB") {
        return DatabaseFormat::kJet;
    }
    return DatabaseFormat::kUnknown;
}

std::string DeclaredTypeOf(const FieldInfo& field) {
    // The size through the C library: std::to_string would put a template
    // static of the standard library among the shared library's symbols.
    auto sized = [&](const char* name) {
        char text[48];
        std::snprintf(text, sizeof text, field.size > 0 ? "%s(%d)" : "%s", name,
                      static_cast<int>(field.size));
        return std::string(text);
    };
    switch (field.type) {
        case kTypeBoolean:
            return "BOOLEAN";
        case kTypeByte:
            return "BYTE";
        case kTypeInteger:
            return "SMALLINT";
        case kTypeLong:
            return (field.attributes & kAutoIncrField) != 0 ? "COUNTER" : "LONG";
        case kTypeCurrency:
            return "CURRENCY";
        case kTypeSingle:
            return "SINGLE";
        case kTypeDouble:
            return "DOUBLE";
        case kTypeDate:
            return "DATETIME";
        case kTypeBinary:
            return sized("BINARY");
        case kTypeText:
            return sized("TEXT");
        case kTypeLongBinary:
            return "LONGBINARY";
        case kTypeMemo:
            return "LONGTEXT";  // a text column to SQLite too, unlike MEMO
        case kTypeGuid:
            return "GUID";
        case kTypeBigInt:
            return "BIGINT";
        case kTypeDecimal:
            return "DECIMAL";  // a number, as a SQLite copy of the table has it
    }
    return "";  // no declared type: values go through as they are
}

FieldShape ShapeOfDeclaredType(std::string_view declared) {
    std::string name;
    int64_t bracketSize = 0;
    bool inBracket = false;
    bool sizeDone = false;
    for (char c : declared) {
        if (inBracket) {
            if (c >= '0' && c <= '9' && !sizeDone) {
                bracketSize = std::min<int64_t>(bracketSize * 10 + (c - '0'), INT32_MAX);
            } else if (c != ' ') {
                sizeDone = true;  // the size is the first number; a precision's scale is not
            }
            continue;
        }
        if (c == '(') {
            inBracket = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!name.empty() && name.back() != ' ') name += ' ';
        } else {
            name += UpperAscii(c);
        }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();

    int16_t type = 0;
    for (const TypeName& entry : kTypeNames) {
        if (entry.name == name) {
            type = entry.type;
            break;
        }
    }
    if (type == 0) type = TypeByAffinity(name);

    FieldShape shape{type, 0, kFixedField};
    switch (type) {
        case kTypeBoolean:
        case kTypeByte:
            shape.size = 1;
            break;
        case kTypeInteger:
            shape.size = 2;
            break;
        case kTypeLong:
        case kTypeSingle:
            shape.size = 4;
            break;
        case kTypeGuid:
            shape.size = 16;
            break;
        case kTypeText:
        case kTypeBinary:
            shape.size = bracketSize > 0 ? static_cast<int32_t>(bracketSize) : 255;
            shape.attributes = kVariableField;
            break;
        case kTypeMemo:
        case kTypeLongBinary:
            shape.attributes = kVariableField;
            break;
        default:  // Currency, Double, Date, BigInt
            shape.size = 8;
            break;
    }
    if (name == "COUNTER") shape.attributes |= kAutoIncrField;
    return shape;
}

// Accepts a date, a date with a time, or a time alone, and refuses any text with something left
// over. *days is written on success only. "2000-01-01 12:00" gives 36526.5.
bool ParseDateText(std::string_view text, double* days) {
    double fraction = 0.0;
    // A colon in third place marks a time alone, since a date has its fourth year digit no earlier
    // than that. The result is a fraction of day zero: "12:00" gives 0.5.
    if (text.size() >= 3 && text[2] == ':') {
        if (!ReadTime(text, 0, &fraction)) return false;
        *days = fraction;
        return true;
    }
    size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadDigits(text, &at, 4, &year) || at >= text.size() || text[at++] != '-' ||
        !ReadDigits(text, &at, 2, &month) || at >= text.size() || text[at++] != '-' ||
        !ReadDigits(text, &at, 2, &day)) {
        return false;
    }
    // The month is tested before DaysInMonth uses it as an index. Dates such as 2023-02-29 are
    // refused, not moved to the next month.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (at < text.size()) {
        if ((text[at] != ' ' && text[at] != 'T') || !ReadTime(text, at + 1, &fraction)) {
            return false;
        }
    }
    // The fraction carries the sign of the day, which is how FormatDate reads it. "1899-12-29
    // 06:00" is day -1 and becomes -1.25; adding the fraction would give -0.75, which prints as
    // 18:00 of 1899-12-30.
    auto whole = static_cast<double>(DaysFromCivil(year, month, day) + kDateEpochOffset);
    *days = whole < 0 ? whole - fraction : whole + fraction;
    return true;
}

// The inverse of FormatGuid: takes the 36-character form, with or without braces and in either
// case, and yields 16 bytes in stored order. *bytes is left alone when the text is refused.
bool ParseGuidText(std::string_view text, std::string* bytes) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return false;
    std::string digits;  // the 32 hex digits in the order written
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Refuses both a missing dash at the four fixed places and a dash anywhere else. So
        // exactly 32 digits are collected, which byteAt needs for its indexes.
        if (dash != (text[i] == '-')) return false;
        if (!dash) {
            if (HexDigit(text[i]) < 0) return false;
            digits += text[i];
        }
    }
    auto byteAt = [&](size_t pair) {
        return static_cast<char>(HexDigit(digits[2 * pair]) * 16 + HexDigit(digits[2 * pair + 1]));
    };
    // The first three groups are numbers stored little-endian.
    static constexpr size_t kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string result(16, '\0');
    // A text beginning "00112233-" is stored as 33 22 11 00. This order has to match the one in
    // FormatGuid.
    for (size_t i = 0; i < 16; ++i) result[i] = byteAt(kOrder[i]);
    *bytes = std::move(result);
    return true;
}

// Tells a query from a table name by the first word, ignoring case and leading blanks. Empty or
// blank text is no query.
bool IsQueryText(std::string_view source) {
    size_t start = source.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    source.remove_prefix(start);
    for (std::string_view keyword : {"SELECT", "WITH", "VALUES"}) {
        if (source.size() < keyword.size() ||
            !EqualNoCaseAscii(source.substr(0, keyword.size()), keyword)) {
            continue;
        }
        if (source.size() == keyword.size()) return false;  // a keyword alone is a name
        char next = source[keyword.size()];
        // A keyword followed by one of these characters is just the start of a longer name:
        // "Selections" is a table, while "SELECT*" and "select 1" are queries. Bytes from 0x80
        // count as part of a name because they belong to UTF-8 letters.
        bool identifierChar = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
                              (next >= '0' && next <= '9') || next == '_' ||
                              static_cast<unsigned char>(next) >= 0x80;
        if (!identifierChar) return true;
    }
    return false;
}

std::unique_ptr<DatabaseDriver> OpenDriver(const std::string& path, bool readOnly,
                                           std::string_view password) {
    // Before anything opens it: opening a FIFO waits for a writer, and a
    // device may act on being opened. (Only someone who may write the folder
    // could put one in place between this look and the open.)
    if (platform::Status status = platform::CheckRegularFile("open", path); !status) {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "cannot open " + status.text());
    }
    std::string firstBytes;
    if (!sqlite::ReadFileStart(path, &firstBytes)) {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "cannot open " + path);
    }
    switch (DetectDatabaseFormat(firstBytes)) {
        case DatabaseFormat::kSqlite:
            // SQLite files carry no password: whatever the connect string
            // gives is accepted, as for any database without one.
            return sqlite::OpenDatabase(path, readOnly);
        case DatabaseFormat::kJet:
            // Read-only whatever the caller asks: the reader never writes.
            return jet::OpenDatabase(path, password);
        case DatabaseFormat::kUnknown:
            break;
    }
    throw EngineException(EngineException::kNoLibraryError, kEngineNotADatabase,
                          path + " is not a database");
}

// The flags are stored one by one, so a reader on another thread can see a mixture of old and new
// ones. They stay set until the next call.
void SetEngineFaultsForTesting(const EngineFaults& faults) {
    faultInitialization = faults.initialization;
    faultWorkspaceClose = faults.workspaceClose;
    faultRecordsetClose = faults.recordsetClose;
}

// Returns a copy, so a later change by a test does not affect a caller that already holds one.
EngineFaults CurrentEngineFaults() {
    EngineFaults faults;
    faults.initialization = faultInitialization;
    faults.workspaceClose = faultWorkspaceClose;
    faults.recordsetClose = faultRecordsetClose;
    return faults;
}

using platform::EqualNoCaseAscii;

// The objects know each other so that closing or destroying one closes what
// was made on it, and no object is left pointing at one that is gone.
namespace {

// Lists of the objects made on another one. Their element types are local to
// this file, so that the lists' code stays out of the exported symbols.
struct DatabaseLink {
    // Entered by the Database constructor and removed by its destructor, so the pointer is valid
    // as long as it is listed.
    Database* database;
};
// Kept in step with the recordset's lifetime in the same way, by the constructor and destructor of
// Recordset.
struct RecordsetLink {
    Recordset* recordset;
};

}  // namespace

// Databases are listed from their construction, not from their opening, so closed ones are in the
// list too and closing them again must do no harm.
struct Workspace::Impl {
    bool open = false;
    std::vector<DatabaseLink> databases;  // made on this workspace, not owned
};

struct Database::Impl {
    Workspace* workspace = nullptr;          // null: the default one
    std::unique_ptr<DatabaseDriver> driver;  // null while closed
    // The name and the connect string outlast Close, and a failed open leaves the former ones in
    // place.
    std::string name;
    std::string connect;
    std::vector<RecordsetLink> recordsets;  // made on this database, not owned
    std::vector<TableDefInfo> tables;       // as GetTableDefCount last saw them

    void RequireOpen() const {
        if (driver == nullptr) ThrowNotOpen("the database");
    }
    // A database connects only while closed, on an open workspace.
    void RequireCanConnect() const {
        if (driver != nullptr) ThrowMisuse("the database is already open");
        if (workspace != nullptr && !workspace->IsOpen()) ThrowNotOpen("the workspace");
        if (workspace == nullptr) sqlite::StartEngine();
    }
};

struct Recordset::Impl {
    Database* database = nullptr;            // null once the database is gone
    std::unique_ptr<SnapshotCursor> cursor;  // null while closed
    size_t fieldCount = 0;                   // of the open cursor
    int32_t type = 0;
    int32_t options = 0;
    bool bof = true;
    bool eof = true;

    const SnapshotCursor& Open() const {
        if (cursor == nullptr) ThrowNotOpen("the recordset");
        return *cursor;
    }
    int IndexOf(const char* name) const {
        const auto& fields = Open().Fields();
        std::string_view wanted = name != nullptr ? name : "";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (EqualNoCaseAscii(fields[i].name, wanted)) return static_cast<int>(i);
        }
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "no field named " + std::string(wanted));
    }
    void CheckIndex(int index) const {
        Open();
        if (index < 0 || static_cast<size_t>(index) >= fieldCount) {
            throw EngineException(EngineException::kNoLibraryError, kEngineError,
                                  "no field at index " + DecimalText(index));
        }
    }
    [[noreturn]] void RefuseChange() const {
        Open();
        throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                              "a snapshot cannot be changed");
    }
};

// --- EngineException ------------------------------------------------------

EngineException::EngineException(int32_t libraryError, int32_t engineCode, std::string message)
    : libraryError_(libraryError), engineCode_(engineCode), message_(std::move(message)) {}

EngineException::~EngineException() = default;

// The text belongs to the exception, so a caller that needs it after the catch block has to copy
// it.
const char* EngineException::what() const noexcept { return message_.c_str(); }

// --- FieldValue -------------------------------------------------------------

void FieldValue::SetDecimal(bool negative, uint64_t magnitudeHigh, uint64_t magnitudeLow,
                            int32_t scale) {
    // Scales beyond any stored number's digits only add zeros: bounded, so a
    // caller cannot make the text grow without end.
    scale = std::clamp<int32_t>(scale, 0, 255);
    // DecimalNumberText wants the highest word first and overwrites the array, which is why the
    // two halves are split into a local copy.
    uint32_t words[4] = {
        static_cast<uint32_t>(magnitudeHigh >> 32), static_cast<uint32_t>(magnitudeHigh),
        static_cast<uint32_t>(magnitudeLow >> 32), static_cast<uint32_t>(magnitudeLow)};
    std::string text = DecimalNumberText(negative, words, scale);
    SetBytes(ValueKind::kDecimal, text);
    // For a decimal this member is the scale, not a value; the conversions below read the number
    // from the text in bytes_.
    integer_ = scale;
}

// Fractions are cut off towards zero: a currency of -19999 units gives -1, a double of 2.7 gives
// 2. Null, text, binary and GUID values give 0; text is not parsed, even if it holds a number.
int64_t FieldValue::AsInteger() const {
    switch (kind_) {
        case ValueKind::kDecimal:
            return ScaledDecimal(bytes_, 0, false);
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            return integer_;
        case ValueKind::kCurrency:
            return integer_ / 10000;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return ClampToInt64(real_);
        default:
            return 0;
    }
}

// Whole numbers beyond 2^53 may lose their last digits here. Null, text, binary and GUID values
// give 0.
double FieldValue::AsDouble() const {
    switch (kind_) {
        case ValueKind::kDecimal: {
            // The nearest double, as a correctly rounded conversion gives it.
            double number = 0.0;
            (void)std::from_chars(bytes_.data(), bytes_.data() + bytes_.size(), number);
            return number;
        }
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            return static_cast<double>(integer_);
        case ValueKind::kCurrency:
            return static_cast<double>(integer_) / 10000.0;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return real_;
        default:
            return 0.0;
    }
}

int64_t FieldValue::AsCurrencyUnits() const {
    switch (kind_) {
        case ValueKind::kDecimal:
            // Works on the decimal's digits without passing through a double, so large amounts
            // keep all four places. The fifth decimal rounds.
            return ScaledDecimal(bytes_, 4, true);
        case ValueKind::kCurrency:
            return integer_;
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
        case ValueKind::kDouble:
        case ValueKind::kDate:
            // Rounds halves away from zero, like the decimal case: 1.23456 gives 12345.6 and then
            // 12346. The clamp catches amounts too large for 64 bits and turns NaN into 0.
            return ClampToInt64(std::round(AsDouble() * 10000.0));
        default:
            return 0;
    }
}

// A null value and an empty text both give an empty string, so a caller that must tell them apart
// has to look at the kind.
std::string FieldValue::ToString() const {
    std::string text;
    switch (kind_) {
        case ValueKind::kNull:
            break;
        case ValueKind::kBoolean:
            text = integer_ != 0 ? "True" : "False";
            break;
        case ValueKind::kInteger:
            text = DecimalText(integer_);
            break;
        case ValueKind::kCurrency:
            text = FormatCurrency(integer_);
            break;
        case ValueKind::kDouble:
            AppendDouble(real_, &text);
            break;
        case ValueKind::kDate:
            text = FormatDate(real_);
            break;
        case ValueKind::kText:
        case ValueKind::kDecimal:
            text = bytes_;
            break;
        case ValueKind::kBinary: {
            static constexpr char kHex[] = "0123456789abcdef";
            text.reserve(bytes_.size() * 2);
            // Read as unsigned char so that the shift gives an index from 0 to 15; a negative char
            // would index before the array. The bytes 0A FF give "0aff".
            for (unsigned char c : bytes_) {
                text += kHex[c >> 4];
                text += kHex[c & 0x0f];
            }
            break;
        }
        case ValueKind::kGuid:
            text = FormatGuid(bytes_);
            break;
    }
    return text;
}

// --- Workspace --------------------------------------------------------------

Workspace::Workspace() : impl_(std::make_unique<Impl>()) {}

// The database objects live on after their workspace, closed and without a link to it. With the
// link null they count as made on the default workspace, and their destructors do not reach for a
// list that is gone.
Workspace::~Workspace() {
    for (const DatabaseLink& link : impl_->databases) {
        link.database->Close();
        link.database->impl_->workspace = nullptr;
    }
}

void Workspace::Open(const char* name) {
    if (impl_->open) ThrowMisuse("the workspace is already open");
    if (name != nullptr && *name != '\0') {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              std::string("no workspace named ") + name);
    }
    sqlite::StartEngine();
    impl_->open = true;
}

// Closing a closed workspace does nothing. The databases stay in the list, so they can be opened
// again once the workspace is.
void Workspace::Close() {
    if (!impl_->open) return;
    for (const DatabaseLink& link : impl_->databases) link.database->Close();
    impl_->open = false;
    // Comes after the databases are closed and the flag is cleared, so a reported failure leaves
    // nothing open and a second Close returns quietly.
    if (CurrentEngineFaults().workspaceClose) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "the workspace failed to close");
    }
}

bool Workspace::IsOpen() const { return impl_->open; }

// --- Database ---------------------------------------------------------------

Database::Database(Workspace* workspace) : impl_(std::make_unique<Impl>()) {
    impl_->workspace = workspace;
    // Registers the closed database at once, so that the workspace can unlink it whichever of the
    // two is destroyed first.
    if (workspace != nullptr) workspace->impl_->databases.push_back(DatabaseLink{this});
}

// The cursors and the driver go first, then the recordsets lose their pointer to this object, and
// last it leaves the workspace's list. Recordsets that live on report the database as not open.
Database::~Database() {
    Close();
    for (const RecordsetLink& link : impl_->recordsets) link.recordset->impl_->database = nullptr;
    if (impl_->workspace != nullptr) {
        auto& list = impl_->workspace->impl_->databases;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [this](const DatabaseLink& link) { return link.database == this; }),
            list.end());
    }
}

void Database::Create(const char* path, const char* locale, int32_t options) {
    impl_->RequireCanConnect();
    std::string enginePath = EnginePath(path);
    // Every database this library makes is a SQLite file.
    impl_->driver = sqlite::CreateDatabase(enginePath, locale != nullptr ? locale : "", options);
    impl_->name = path;
    impl_->connect.clear();
}

void Database::Open(const char* path, bool exclusive, bool readOnly, const char* connect) {
    impl_->RequireCanConnect();
    if (exclusive) {
        // Snapshots read through connections of their own, which an exclusive
        // hold on the file would lock out.
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "exclusive opens are not supported");
    }
    std::string enginePath = EnginePath(path);
    std::string connectText = connect != nullptr ? connect : "";
    impl_->driver = OpenDriver(enginePath, readOnly, PasswordOf(connectText));
    impl_->name = path;
    impl_->connect = std::move(connectText);
}

// Cursors are released before the driver that made them. The recordset objects stay linked and can
// be opened again after the database is. On a closed database this changes nothing, which the
// destructors and Workspace::Close rely on.
void Database::Close() {
    for (const RecordsetLink& link : impl_->recordsets) {
        link.recordset->impl_->cursor.reset();
        link.recordset->impl_->bof = link.recordset->impl_->eof = true;
    }
    impl_->driver.reset();
    // Forgets the table list, so that the next file opened with this object is not described by
    // the tables of the last one.
    impl_->tables.clear();
}

bool Database::IsOpen() const { return impl_->driver != nullptr; }

std::string Database::GetName() const { return impl_->name; }

std::string Database::GetConnect() const { return impl_->connect; }

bool Database::CanUpdate() const { return impl_->driver != nullptr && impl_->driver->CanUpdate(); }

void Database::Execute(const char* sql) {
    impl_->RequireOpen();
    if (!impl_->driver->CanUpdate()) {
        throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                              "the database is read-only");
    }
    impl_->driver->Execute(sql != nullptr ? sql : "");
}

// Reads the table list afresh and keeps it, which fixes the indexes that GetTableDefInfo uses
// until the next call.
int16_t Database::GetTableDefCount() {
    impl_->RequireOpen();
    impl_->tables = impl_->driver->Tables();
    // Clamped to 32767, because a larger count would turn negative in the 16-bit result.
    return static_cast<int16_t>(
        std::min<size_t>(impl_->tables.size(), std::numeric_limits<int16_t>::max()));
}

// The level makes no difference to what is filled in.
void Database::GetTableDefInfo(int index, TableDefInfo* info, int32_t level) {
    impl_->RequireOpen();
    // Fetched here only if there is no list yet. Otherwise the list of the last count is used, so
    // a loop over the indexes sees one consistent state even if tables are added meanwhile.
    if (impl_->tables.empty()) impl_->tables = impl_->driver->Tables();
    if (index < 0 || static_cast<size_t>(index) >= impl_->tables.size() || info == nullptr) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "no table at that index");
    }
    *info = impl_->tables[static_cast<size_t>(index)];
}

// --- Recordset --------------------------------------------------------------

Recordset::Recordset(Database* database) : impl_(std::make_unique<Impl>()) {
    impl_->database = database;
    // The link lets the database take the cursor away when it closes and clear the back pointer
    // when it is destroyed.
    if (database != nullptr) database->impl_->recordsets.push_back(RecordsetLink{this});
}

// Releases the cursor while the database still exists, then leaves its list. After the database is
// gone the pointer is null and there is no list to leave.
Recordset::~Recordset() {
    impl_->cursor.reset();
    if (impl_->database != nullptr) {
        auto& list = impl_->database->impl_->recordsets;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [this](const RecordsetLink& link) { return link.recordset == this; }),
            list.end());
    }
}

void Recordset::Open(int32_t type, const char* source, int32_t options) {
    if (impl_->cursor != nullptr) ThrowMisuse("the recordset is already open");
    // The pointer is null when the database was destroyed, or none was given to the constructor;
    // both count as not open.
    if (impl_->database == nullptr || !impl_->database->IsOpen()) ThrowNotOpen("the database");
    if (type != kOpenSnapshot) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "only snapshot recordsets are supported");
    }
    // The source may be a table name or a query. If this throws, the cursor stays null and the
    // recordset stays closed.
    impl_->cursor = impl_->database->impl_->driver->OpenSnapshot(source != nullptr ? source : "");
    impl_->fieldCount = impl_->cursor->Fields().size();
    impl_->type = type;
    impl_->options = options;
    // The cursor stands on the first row after opening. If there is none, both flags are true,
    // which is how an empty result shows.
    impl_->bof = impl_->eof = !impl_->cursor->OnRow();
}

// Closing a closed recordset does nothing. The state is cleared before the test fault is raised,
// so even after the exception IsOpen is false and the recordset can be opened again.
void Recordset::Close() {
    if (impl_->cursor == nullptr) return;
    impl_->cursor.reset();
    impl_->bof = impl_->eof = true;
    if (CurrentEngineFaults().recordsetClose) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "the recordset failed to close");
    }
}

bool Recordset::IsOpen() const { return impl_->cursor != nullptr; }

bool Recordset::CanUpdate() const { return false; }

int16_t Recordset::GetFieldCount() const {
    return static_cast<int16_t>(impl_->Open().Fields().size());
}

void Recordset::GetFieldInfo(int index, FieldInfo* info, int32_t level) const {
    // The index is checked before the output pointer, and a closed recordset before either.
    impl_->CheckIndex(index);
    if (info == nullptr) ThrowMisuse("no field information record");
    // Every level gets the primary information: the engine keeps no more.
    *info = impl_->Open().Fields()[static_cast<size_t>(index)];
}

void Recordset::GetFieldInfo(const char* name, FieldInfo* info, int32_t level) const {
    GetFieldInfo(impl_->IndexOf(name), info, level);
}

bool Recordset::IsBOF() const {
    // A closed recordset throws here, although its flag would read true. IsEOF does the same.
    impl_->Open();
    return impl_->bof;
}

bool Recordset::IsEOF() const {
    impl_->Open();
    return impl_->eof;
}

// Also the way back after running past the last row. On an empty result both flags become true
// again.
void Recordset::MoveFirst() {
    impl_->Open();
    impl_->cursor->First();
    impl_->bof = impl_->eof = !impl_->cursor->OnRow();
}

// Stepping past the last row is allowed once and sets eof; another call then throws, as does the
// first one on an empty result.
void Recordset::MoveNext() {
    impl_->Open();
    if (impl_->eof) ThrowMisuse("no current record");
    impl_->cursor->Next();
    impl_->bof = false;
    impl_->eof = !impl_->cursor->OnRow();
}

void Recordset::GetFieldValue(int index, FieldValue* value) const {
    impl_->CheckIndex(index);
    // An empty result and the position past the last row have no values to read, so the cursor is
    // not asked.
    if (impl_->bof || impl_->eof) ThrowMisuse("no current record");
    if (value == nullptr) ThrowMisuse("no value to fill");
    impl_->cursor->Read(index, value);
}

void Recordset::GetFieldValue(const char* name, FieldValue* value) const {
    // The name is searched anew at each call, so a loop over many rows is cheaper with an index
    // looked up once.
    GetFieldValue(impl_->IndexOf(name), value);
}

// A failure leaves by exception, so a default value is not handed out in place of a real one.
FieldValue Recordset::GetFieldValue(int index) const {
    FieldValue value;
    GetFieldValue(index, &value);
    return value;
}

FieldValue Recordset::GetFieldValue(const char* name) const {
    FieldValue value;
    GetFieldValue(name, &value);
    return value;
}

// This and the seven methods after it refuse in the same way, since Open accepts snapshots alone;
// their arguments are not looked at.
void Recordset::AddNew() { impl_->RefuseChange(); }
void Recordset::Edit() { impl_->RefuseChange(); }
void Recordset::Update() { impl_->RefuseChange(); }
void Recordset::Delete() { impl_->RefuseChange(); }
void Recordset::SetFieldValue(int, const FieldValue&) { impl_->RefuseChange(); }
void Recordset::SetFieldValue(const char*, const FieldValue&) { impl_->RefuseChange(); }
void Recordset::SetFieldValueNull(int) { impl_->RefuseChange(); }
void Recordset::SetFieldValueNull(const char*) { impl_->RefuseChange(); }

}  // namespace qdprojectdb::engine
