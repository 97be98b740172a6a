#include "engine/jet/index_keys.h"

#include <algorithm>

#include "engine/jet/text_keys.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr char kAscendingNull = '\x00';
constexpr char kDescendingNull = '\xFF';

// The sort order General, and the code page of Jet 3 text it is made for.
constexpr uint16_t kGeneralSortOrder = 0x0409;
constexpr uint16_t kGeneralLegacyVersion = 0;
constexpr uint16_t kWesternCodePage = 1252;

// Binary keys run in groups of 8 bytes, each but the last followed by this
// byte; the last is padded and followed by its length.
constexpr size_t kBinaryGroup = 8;
constexpr char kBinaryMore = '\x09';

// n little-endian bytes, most significant first.
void AppendBigEndian(std::string_view stored, size_t n, std::string* key) {
    for (size_t i = n; i-- > 0;) key->push_back(stored[i]);
}

void AppendBinary(std::string_view bytes, bool ascending, std::string* key) {
    for (size_t at = 0; at < bytes.size(); at += kBinaryGroup) {
        const size_t n = std::min(kBinaryGroup, bytes.size() - at);
        const size_t groupAt = key->size();
        key->append(bytes.substr(at, n));
        key->append(kBinaryGroup - n, '\0');
        const bool last = at + kBinaryGroup >= bytes.size();
        if (last) key->push_back(static_cast<char>(n));
        if (!ascending) InvertKey(key, groupAt);
        if (!last) key->push_back(kBinaryMore);
    }
}

}  // namespace

std::string KeyNotReproducible(const JetFile& file, const Column& column) {
    if (column.calculated) return "it keys on a calculated column";
    switch (column.type) {
        case kColumnBoolean:
        case kColumnByte:
        case kColumnInteger:
        case kColumnLong:
        case kColumnCurrency:
        case kColumnSingle:
        case kColumnDouble:
        case kColumnDate:
        case kColumnGuid:
        case kColumnNumeric:
            return {};
        case kColumnBinary:
        case kColumnBigInt:
            // Made as described, but no key stored by the original engine
            // has confirmed it: an empty index would take keys unchecked.
            return std::string("it keys on a ") +
                   (column.type == kColumnBinary ? "Binary" : "BigInt") +
                   " column, whose stored keys have not been confirmed";
        case kColumnText:
        case kColumnMemo:
            break;
        default:
            return "it keys on a column of the type " + Decimal(column.type) +
                   ", whose keys are not made here";
    }
    if (file.jet3()) {
        const uint16_t codePage =
            column.codePage != 0 ? column.codePage : static_cast<uint16_t>(file.codePage());
        if (column.sortOrder != kGeneralSortOrder || codePage != kWesternCodePage) {
            return "its text column sorts in the order " + Decimal(column.sortOrder) +
                   " of code page " + Decimal(codePage) + ", not in General of code page 1252";
        }
        return {};
    }
    if (column.sortOrder != kGeneralSortOrder || column.sortOrderVersion != kGeneralLegacyVersion) {
        return "its text column sorts in the order " + Decimal(column.sortOrder) + " version " +
               Decimal(column.sortOrderVersion) + ", not in General Legacy";
    }
    return {};
}

void AppendColumnKey(bool jet3, const Column& column, bool ascending, const KeyValue& value,
                     std::string* key) {
    if (column.type == kColumnBoolean) {
        // Never null: true sorts first.
        AppendKeyFlag(ascending, key);
        key->push_back((value.boolean == ascending) ? '\x00' : '\xFF');
        return;
    }
    if (value.null) {
        key->push_back(ascending ? kAscendingNull : kDescendingNull);
        return;
    }
    if (column.type == kColumnText || column.type == kColumnMemo) {
        if (jet3) {
            AppendJet3TextKey(value.bytes, ascending, key);
        } else {
            AppendJet4TextKey(value.text, ascending, key);
        }
        return;
    }
    AppendKeyFlag(ascending, key);
    const size_t start = key->size();
    const std::string_view stored = value.bytes;
    switch (column.type) {
        case kColumnByte:
            key->push_back(stored[0]);
            break;
        case kColumnInteger:
        case kColumnLong:
        case kColumnCurrency:
        case kColumnBigInt:
            // Two's complement with its sign bit flipped sorts as unsigned.
            AppendBigEndian(stored, column.typeSize, key);
            (*key)[start] = static_cast<char>((*key)[start] ^ 0x80);
            break;
        case kColumnSingle:
        case kColumnDouble:
        case kColumnDate: {
            // IEEE: positive values sort as unsigned with the sign set,
            // negative ones as their magnitude inverted.
            AppendBigEndian(stored, column.typeSize, key);
            if (((*key)[start] & 0x80) == 0) {
                (*key)[start] = static_cast<char>((*key)[start] ^ 0x80);
            } else {
                InvertKey(key, start);
            }
            break;
        }
        case kColumnNumeric: {
            // A sign byte, then the magnitude's four 32-bit words (most
            // significant first), each big-endian; negative values invert
            // it all, and the sign byte becomes what orders them first.
            const bool negative = stored[0] != 0;
            key->push_back(stored[0]);
            for (size_t word = 0; word < 4; ++word) {
                AppendBigEndian(stored.substr(1 + 4 * word), 4, key);
            }
            if (negative == ascending) InvertKey(key, start);
            (*key)[start] = negative ? '\x00' : '\xFF';
            return;
        }
        case kColumnGuid: {
            // The bytes in the order the GUID is written: its first three
            // fields are stored little-endian.
            std::string text;
            AppendBigEndian(stored, 4, &text);
            AppendBigEndian(stored.substr(4), 2, &text);
            AppendBigEndian(stored.substr(6), 2, &text);
            text.append(stored.substr(8, 8));
            AppendBinary(text, ascending, key);
            return;
        }
        default:  // Binary
            AppendBinary(stored, ascending, key);
            return;
    }
    if (!ascending) InvertKey(key, start);
}

bool MakeIndexKey(bool jet3, const TableDef& table, const PhysicalIndex& index,
                  const std::vector<KeyValue>& values, std::string* key) {
    key->clear();
    bool anyValue = false;
    for (size_t i = 0; i < index.columns.size(); ++i) {
        const IndexColumn& keyColumn = index.columns[i];
        anyValue = anyValue || !values[i].null;
        AppendColumnKey(jet3, table.columns[keyColumn.column], keyColumn.ascending, values[i], key);
    }
    return anyValue || !index.ignoresNulls();
}

}  // namespace qdprojectdb::engine::jet
