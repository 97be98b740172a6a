// Row bytes as Jet 3 and Jet 4 store them: values of every column type as
// their stored bytes, text in its stored form (Jet 3 code-page bytes, Jet 4
// UCS-2 or compressed Unicode), the assembled row (column count, fixed area,
// variable data, variable offsets with Jet 3's jump bytes, null mask), and
// the inverse: where the values of a stored row lie.
#ifndef QDPROJECTDB_ENGINE_JET_ROW_ENCODING_H_
#define QDPROJECTDB_ENGINE_JET_ROW_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

// Throws the engine's exception for what the writer refuses: engineCode
// (kEngineError for a value, kEngineReadOnly for a change not supported)
// with the cause.
[[noreturn]] void ThrowRefusal(int32_t engineCode, std::string what);
// A name of the file (a column's, a table's) in the host's text, for causes.
std::string HostName(std::u16string_view name);

// A value to store in one column. Text is UTF-16: the caller has turned the
// host's text into characters, and the row gets the file's form of them.
struct WriteValue {
    ValueKind kind = ValueKind::kNull;
    int64_t integer = 0;  // boolean (0/1), integer, currency in ten-thousandths
    double real = 0.0;    // double, date (days since 1899-12-30)
    std::u16string text;  // text
    std::string bytes;    // binary, GUID (16 bytes, as stored)
    // decimal: (negative ? -1 : 1) * magnitude / 10^scale
    bool negative = false;
    uint64_t high = 0;  // magnitude, upper 64 bits
    uint64_t low = 0;
    int32_t scale = 0;

    static WriteValue Null() { return {}; }
    static WriteValue Boolean(bool value);
    static WriteValue Integer(int64_t value);
    static WriteValue Currency(int64_t units);
    static WriteValue Double(double value);
    static WriteValue Date(double days);
    static WriteValue Text(std::u16string text);
    static WriteValue Binary(std::string bytes);
    static WriteValue Guid(std::string sixteenBytes);
    static WriteValue Decimal(bool negative, uint64_t high, uint64_t low, int32_t scale);
};

// Whether a Boolean column stores value as true (its null-mask bit set);
// null is false.
bool IsTrue(const WriteValue& value);

// What a column's stored form needs beyond the reader's Column.
struct ColumnFacts {
    bool compressedText = false;  // Jet 4: text and memo stored as compressed Unicode
    uint8_t precision = 0;        // Numeric
};

// Jet 4 text: compressed Unicode (FF FE, one byte per character, a 0x00
// switching to two bytes per character and back) when compress is set, the
// text is at most 1024 characters, no character has a 0x00 byte that the
// reader would take for a switch, and the result is shorter; otherwise
// UCS-2LE.
std::string EncodeJet4Text(std::u16string_view text, bool compress);
// Jet 3 text in codePage. Throws EngineException (kEngineReadOnly) for text
// outside ASCII in a double-byte code page, and (kEngineError) for a
// character the code page cannot hold.
std::string EncodeJet3Text(int32_t codePage, std::u16string_view text);
// Text as the column stores it in file.
std::string EncodeText(const JetFile& file, const ColumnFacts& facts, std::u16string_view text);

// The stored bytes of a value of a column other than Boolean, Memo and OLE
// (fixed types at their size, Text and Binary at their length). Throws
// EngineException (kEngineError) for a value of another kind or out of the
// column's range, and (kEngineReadOnly) for a type this writer does not
// store.
std::string EncodeValue(const JetFile& file, const Column& column, const ColumnFacts& facts,
                        const WriteValue& value);
// The value whose stored bytes (of a column other than Boolean, Memo and
// OLE) are bytes: the inverse of EncodeValue. Throws Damage (naming page)
// for bytes that hold no value of the column.
WriteValue DecodeValue(const JetFile& file, const Column& column, std::string_view bytes,
                       uint32_t page);
// The bytes of a Memo (text as the column stores it) or OLE value.
std::string EncodeLongValueData(const JetFile& file, const Column& column, const ColumnFacts& facts,
                                const WriteValue& value);

// One column of a row to assemble: whether it is present (not null; for a
// Boolean, true) and its bytes (Memo and OLE: the long-value header, with
// inline data).
struct RowCell {
    bool present = false;
    std::string bytes;
};

// The shape every row of a table is written in.
struct RowShape {
    unsigned columnCount = 0;    // the null mask's columns (largest column number + 1)
    unsigned variableCount = 0;  // entries of the variable offsets (largest index + 1)
    size_t fixedSize = 0;        // bytes of the fixed area
    bool hasVariable = false;    // rows carry variable offsets at all
};
RowShape ShapeOf(const TableDef& table, unsigned tableColumnCount, unsigned tableVariableCount);

// The row of cells (one per column of table, in its order). Throws
// EngineException (kEngineError) for a value longer than its column allows.
std::string AssembleRow(bool jet3, const TableDef& table, const RowShape& shape,
                        const std::vector<RowCell>& cells);

// Where the values of a stored row lie. False for bytes that are no row of
// table (the caller names the damage).
class StoredRow {
public:
    bool Parse(bool jet3, const TableDef& table, std::string_view row);
    // The bytes of column's value; false when it is null (Booleans: false).
    bool Locate(const Column& column, std::string_view* bytes) const;
    // A Boolean column's value: its null-mask bit.
    bool IsSet(const Column& column) const;

private:
    std::string_view row_;
    bool jet3_ = false;
    unsigned columns_ = 0;
    size_t maskAt_ = 0;
    size_t fixedEnd_ = 0;
    std::vector<uint16_t> offsets_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_ROW_ENCODING_H_
