// Field values and their text: the numbers, dates, amounts, decimals and
// GUIDs of FieldValue as the host reads them, and the date and GUID text
// that the drivers take back into values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/civil_dates.h"
#include "engine/engine.h"

namespace qdprojectdb::engine {
namespace {

// 9999-12-31 and 0100-01-01 as dates: the range that renders as a date.
constexpr double kLatestDate = 2958465.0;
constexpr double kEarliestDate = -657434.0;

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly count decimal digits at text[*at].
bool ReadDigits(std::string_view text, size_t* at, size_t count, int* value) {
    if (*at + count > text.size()) return false;
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[*at + i];
        if (c < '0' || c > '9') return false;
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
    if (!ReadDigits(text, &at, 2, &hour) || at >= text.size() || text[at++] != ':' ||
        !ReadDigits(text, &at, 2, &minute)) {
        return false;
    }
    double fractionOfSecond = 0.0;
    if (at < text.size()) {
        if (text[at++] != ':' || !ReadDigits(text, &at, 2, &second)) return false;
        if (at < text.size()) {
            if (text[at++] != '.' || at >= text.size()) return false;
            double scale = 0.1;
            for (; at < text.size(); ++at, scale /= 10) {
                if (text[at] < '0' || text[at] > '9') return false;
                fractionOfSecond += (text[at] - '0') * scale;
            }
        }
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    *fraction = ((hour * 60 + minute) * 60 + second + fractionOfSecond) / 86400.0;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendDouble(double value, std::string* out) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (error == std::errc()) out->append(buffer, end);
}

// value in decimal with at least digits digits, zeros in front. By hand:
// the integer std::to_chars would export the table of digits it
// instantiates from the library.
void AppendDigits(uint64_t value, size_t digits, std::string* out) {
    char buffer[20];
    size_t at = sizeof buffer;
    do {
        buffer[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const size_t length = sizeof buffer - at;
    if (length < digits) out->append(digits - length, '0');
    out->append(buffer + at, length);
}

// A signed number in decimal; unsigned arithmetic gives the most negative
// one its magnitude.
void AppendSigned(int64_t value, std::string* out) {
    if (value < 0) out->push_back('-');
    AppendDigits(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 0,
                 out);
}

void AppendDate(double days, std::string* out) {
    // The whole part (toward zero) is the day, the fraction's absolute value
    // the time, also for negatives: every day from the first to the last
    // renders as a date, whatever its time.
    const double whole = std::trunc(days);
    if (!(whole >= kEarliestDate && whole <= kLatestDate)) {
        AppendDouble(days, out);  // no calendar date: the number as it stands
        return;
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
    CivilFromDays(day - kDaysTo1970, &year, &month, &dayOfMonth);
    // Within the range every field is positive: years 100 to 9999. Made in
    // place and appended once: dates fill whole columns.
    char text[] = "0000-00-00 00:00:00";
    const auto put = [&text](size_t at, int64_t value, size_t digits) {
        for (size_t i = at + digits; i > at; value /= 10) {
            text[--i] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, dayOfMonth, 2);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    out->append(text, sizeof text - 1);
}

void AppendCurrency(int64_t units, std::string* out) {
    // Unsigned arithmetic so that the most negative amount has a magnitude.
    uint64_t magnitude =
        units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    if (units < 0) out->push_back('-');
    AppendDigits(magnitude / 10000, 0, out);
    out->push_back('.');
    AppendDigits(magnitude % 10000, 4, out);
}

void AppendGuid(const std::string& b, std::string* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The first three groups are numbers stored little-endian.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out->push_back('{');
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out->push_back('-');
        const auto byte = static_cast<unsigned char>(b[kOrder[i]]);
        out->push_back(kHex[byte >> 4]);
        out->push_back(kHex[byte & 0x0f]);
    }
    out->push_back('}');
}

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
    while ((words[0] | words[1] | words[2] | words[3]) != 0) {
        uint64_t remainder = 0;
        for (uint32_t& word : words) {
            const uint64_t current = (remainder << 32) | word;
            word = static_cast<uint32_t>(current / 1000000000u);
            remainder = current % 1000000000u;
        }
        for (int i = 0; i < 9; ++i, remainder /= 10) {
            reversed += static_cast<char>('0' + remainder % 10);
        }
    }
    while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
    const bool zero = reversed.empty();
    const auto places = static_cast<size_t>(scale);
    while (reversed.size() <= places) reversed += '0';  // one digit before the point at least
    std::string text = negative && !zero ? "-" : "";
    for (size_t i = reversed.size(); i > 0; --i) {
        if (i == places && places > 0) text += '.';
        text += reversed[i - 1];
    }
    return text;
}

// A decimal's text as a whole number of 10^-places units: truncated towards
// zero, or rounded half away from zero; clamped to the 64-bit range.
int64_t ScaledDecimal(std::string_view text, int places, bool round) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    uint64_t magnitude = 0;
    bool overflow = false;
    auto push = [&](char digit) {
        const auto d = static_cast<uint64_t>(digit - '0');
        if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
        magnitude = magnitude * 10 + d;
    };
    for (char c : whole) push(c);
    for (int i = 0; i < places; ++i) {
        push(static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] : '0');
    }
    if (round && static_cast<size_t>(places) < fraction.size() &&
        fraction[static_cast<size_t>(places)] >= '5') {
        if (magnitude == UINT64_MAX) overflow = true;
        ++magnitude;
    }
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (overflow || magnitude > limit) magnitude = limit;
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string DecimalText(long long value) {
    std::string text;
    AppendSigned(value, &text);
    return text;
}

bool ParseDateText(std::string_view text, double* days) {
    double fraction = 0.0;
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
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (at < text.size()) {
        if ((text[at] != ' ' && text[at] != 'T') || !ReadTime(text, at + 1, &fraction)) {
            return false;
        }
    }
    auto whole = static_cast<double>(DaysFromCivil(year, month, day) + kDaysTo1970);
    *days = whole < 0 ? whole - fraction : whole + fraction;
    return true;
}

bool ParseGuidText(std::string_view text, std::string* bytes) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return false;
    std::string digits;  // the 32 hex digits in the order written
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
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
    for (size_t i = 0; i < 16; ++i) result[i] = byteAt(kOrder[i]);
    *bytes = std::move(result);
    return true;
}

// --- FieldValue -------------------------------------------------------------

void FieldValue::SetDecimal(bool negative, uint64_t magnitudeHigh, uint64_t magnitudeLow,
                            int32_t scale) {
    // Scales beyond any stored number's digits only add zeros: bounded, so a
    // caller cannot make the text grow without end.
    scale = std::clamp<int32_t>(scale, 0, 255);
    uint32_t words[4] = {
        static_cast<uint32_t>(magnitudeHigh >> 32), static_cast<uint32_t>(magnitudeHigh),
        static_cast<uint32_t>(magnitudeLow >> 32), static_cast<uint32_t>(magnitudeLow)};
    std::string text = DecimalNumberText(negative, words, scale);
    SetBytes(ValueKind::kDecimal, text);
    integer_ = scale;
}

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
            return ScaledDecimal(bytes_, 4, true);
        case ValueKind::kCurrency:
            return integer_;
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return ClampToInt64(std::round(AsDouble() * 10000.0));
        default:
            return 0;
    }
}

std::string FieldValue::ToString() const {
    std::string text;
    AppendText(&text);
    return text;
}

void FieldValue::AppendText(std::string* text) const {
    switch (kind_) {
        case ValueKind::kNull:
            break;
        case ValueKind::kBoolean:
            text->append(integer_ != 0 ? "True" : "False");
            break;
        case ValueKind::kInteger:
            AppendSigned(integer_, text);
            break;
        case ValueKind::kCurrency:
            AppendCurrency(integer_, text);
            break;
        case ValueKind::kDouble:
            AppendDouble(real_, text);
            break;
        case ValueKind::kDate:
            AppendDate(real_, text);
            break;
        case ValueKind::kText:
        case ValueKind::kDecimal:
            text->append(bytes_);
            break;
        case ValueKind::kBinary: {
            static constexpr char kHex[] = "0123456789abcdef";
            text->reserve(text->size() + bytes_.size() * 2);
            for (unsigned char c : bytes_) {
                text->push_back(kHex[c >> 4]);
                text->push_back(kHex[c & 0x0f]);
            }
            break;
        }
        case ValueKind::kGuid:
            AppendGuid(bytes_, text);
            break;
    }
}

}  // namespace qdprojectdb::engine
