// The rows of one table: its data pages in the order of its usage map, the
// rows of each page (deleted rows skipped, overflow rows followed), and the
// values of the current row, long values included.
//
// One data page is held at a time, read once. A walk takes the rows of a
// page at a time as a RowBatch: each row's layout is checked once, fixed-size
// values are decoded into the batch's column arrays and the others kept as
// views of the page, turned into host text only when asked for. A single row
// (MoveTo, Next) has its values decoded when they are asked for. Memory does
// not grow with the rows.
#ifndef QDPROJECTDB_ENGINE_JET_JET_ROWS_H_
#define QDPROJECTDB_ENGINE_JET_JET_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

// The result inside the stored bytes of an ACE calculated column: 16 bytes,
// the result's length n (4 bytes), the n bytes in the normal encoding of the
// result's type, 3 bytes of padding. *result is empty for a null result (n
// is 0, or nothing is stored). False for bytes that hold no such result.
bool UnwrapCalculated(std::string_view stored, std::string_view* result);

// A calculated Boolean result (one byte, FF or 00) or Numeric result (a
// 2-byte length of the rest, the scale, the sign, then at most four 32-bit
// words of magnitude, the most significant first) into *value. False for
// bytes that are no such result, or for another type.
bool DecodeCalculatedResult(uint8_t type, std::string_view result, FieldValue* value);

class TableReader;

// One value of a batch: fixed-size values decoded, the others as views of
// the stored bytes (in the page read, or in the batch's own copy of an
// overflow row).
struct BatchValue {
    enum Kind : uint8_t {
        kNull,
        kBoolean,     // integer 0 or 1
        kInteger,     // integer
        kCurrency,    // integer, ten-thousandths
        kDouble,      // real
        kDate,        // real
        kGuid,        // bytes, 16
        kBinary,      // bytes
        kText,        // bytes as stored, turned into host text when read
        kDecimal,     // bytes: the sign byte and four 32-bit words of magnitude
        kCalculated,  // bytes: the wrapped result of a calculated column
        kLongValue,   // bytes: a Memo or OLE value's header (and inline data)
        kDamaged,     // size: the batch's damage found in the value
    };
    Kind kind = kNull;
    uint32_t size = 0;
    union {
        int64_t integer = 0;
        double real;
        const uint8_t* bytes;
    };
};

// The rows of one data page (those of a scan, overflow rows followed) as
// column arrays. Its views stay valid until the reader that filled it reads
// again; Memo and OLE values are read through that reader when asked for,
// one at a time, as a row at a time reads them.
class RowBatch {
public:
    size_t size() const { return rows_; }
    // The value of column (< table columns) in row (< size()), as it lies.
    const BatchValue& At(size_t row, size_t column) const {
        return values_[column * capacity_ + row];
    }
    // The same as a FieldValue, text in the host's code page. A value found
    // damaged throws the engine's exception, naming the context given (the
    // file and table) and the page. Inline for the values decoded already.
    void ReadField(size_t row, size_t column, FieldValue* value) const {
        const BatchValue& at = At(row, column);
        switch (at.kind) {
            case BatchValue::kNull:
                value->SetNull();
                return;
            case BatchValue::kBoolean:
                value->SetBoolean(at.integer != 0);
                return;
            case BatchValue::kInteger:
                value->SetInteger(at.integer);
                return;
            case BatchValue::kCurrency:
                value->SetCurrencyUnits(at.integer);
                return;
            case BatchValue::kDouble:
                value->SetDouble(at.real);
                return;
            case BatchValue::kDate:
                value->SetDate(at.real);
                return;
            default:
                ReadViewField(row, column, value);
                return;
        }
    }
    void SetContext(std::string context) { context_ = std::move(context); }
    // Where row lies, as TableReader::Position gives it.
    RowPointer Position(size_t row) const { return positions_[row]; }

private:
    friend class TableReader;

    // ReadField of the values kept as views, and of damaged ones.
    void ReadViewField(size_t row, size_t column, FieldValue* value) const;
    // A string of the batch's storage, for an overflow row.
    std::string* NewStorage();

    TableReader* reader_ = nullptr;
    std::string context_;
    size_t rows_ = 0;
    size_t capacity_ = 0;  // rows each column array holds
    std::vector<BatchValue> values_;
    std::vector<RowPointer> positions_;
    std::vector<uint32_t> rowPages_;  // where each row's bytes lie, for messages
    // Overflow rows, each in a string that stays put as more are added; kept
    // from batch to batch for their storage.
    std::deque<std::string> stored_;
    size_t storedUsed_ = 0;
    std::vector<Damage> damages_;
};

class TableReader {
public:
    // Reads the table's usage map. Throws Damage.
    TableReader(std::shared_ptr<const JetFile> file, std::shared_ptr<const TableDef> table);
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // Before the first row again.
    void Rewind();
    // To the next row of the table; false past the last. Throws Damage.
    bool Next();
    // To the row at pointer, which must be a row of the table on one of its
    // data pages (the key a change names it by); false when there is none
    // there now (deleted, or never one). Next then ends the walk. Throws
    // Damage.
    bool MoveTo(RowPointer pointer);

    // The rest of the current page's rows of the scan, or the rows of the
    // next page that holds some, into *batch; false past the last row (batch
    // empty). Damage in a row's layout ends the batch before that row and is
    // thrown by the next call, as Next would throw it on reaching the row;
    // damage in a value is thrown when the value is read. The current row
    // of Read and Position is then none. Throws Damage.
    bool NextBatch(RowBatch* batch);

    // Values of the current row. REQUIRES: Next() returned true;
    // column < table columns. Throws Damage.
    void Read(size_t column, FieldValue* value);
    // The stored text of a Text column as UTF-16 (false when null).
    bool ReadWide(size_t column, std::u16string* text);
    // An integer column's value (false when null or not an integer type).
    bool ReadInteger(size_t column, int64_t* number);
    // The stored bytes of a column of the current row into *bytes: fixed
    // values as the row holds them (at least their type's size), Text as
    // stored, Memo and OLE values whole. False when null, and for Booleans,
    // which Read gives.
    bool ReadStored(size_t column, std::string* bytes);
    // The place of the current row that index entries name: the row's entry
    // in its page's offset table (an overflow row's, not its data's).
    RowPointer Position() const { return {pageNumber_, static_cast<uint8_t>(nextRow_ - 1)}; }

private:
    // Where a value of the current row lies; false when it is null.
    bool Locate(const Column& column, const uint8_t** bytes, size_t* n);
    // Whether page_, page number of the table's map, is a data page of the
    // table. Throws Damage for a page that no file holds there.
    bool HoldsRowsOfTable(uint32_t number);
    // Takes the row that the current page's row rowIndex_ holds (following
    // an overflow pointer); false for a row that is not part of a scan.
    // An overflow row's bytes are copied into batch's storage when it is
    // given, so that they outlast the next overflow row's page.
    bool TakeRow(unsigned rowIndex, RowBatch* batch = nullptr);
    // To the next page of the map that holds rows of the table, unless one
    // is loaded; false past the last. Throws Damage.
    bool LoadNextPage();
    friend class RowBatch;

    // The value of column in the current row, as it lies. Throws Damage.
    BatchValue Decode(const Column& column);
    // A decoded value of column into *value, long values read; page is
    // where its row lies, for messages, and damages those of its batch, for
    // a value found damaged. Throws Damage.
    void SetValue(const Column& column, const BatchValue& decoded, uint32_t page,
                  const std::vector<Damage>* damages, FieldValue* value);
    void ParseRow(const uint8_t* row, size_t length, uint32_t page);
    // The whole of a Memo or OLE value whose 12-byte header (and inline
    // data) is bytes.
    void ReadLongValue(const uint8_t* bytes, size_t n, std::string* out);
    // The bytes of row pointer's row on an LVAL page.
    void LongValueRow(uint32_t pointer, const uint8_t** bytes, size_t* n);
    [[noreturn]] void RowDamage(const std::string& what) const;
    // The same for a fixed value at [begin, end) past the fixed area, and for
    // a value of n bytes where its type needs size: their messages are built
    // there, out of the way of the code that reads values.
    [[noreturn]] void FixedValueDamage(size_t begin, size_t end) const;
    [[noreturn]] void ShortValueDamage(size_t n, size_t size) const;

    std::shared_ptr<const JetFile> file_;
    std::shared_ptr<const TableDef> table_;
    const bool jet3_;
    std::vector<uint32_t> pages_;  // the table's pages, in map order

    // The data page being walked.
    size_t pageIndex_ = 0;  // next entry of pages_ to read
    std::vector<uint8_t> page_;
    uint32_t pageNumber_ = 0;
    unsigned rowsOnPage_ = 0;
    unsigned nextRow_ = 0;  // next row of page_ to look at
    bool pageLoaded_ = false;
    // Damage found in a row past a batch's rows, thrown by the next call.
    std::optional<Damage> pendingDamage_;
    // Tables found to own pages of this table's map: such pages are skipped.
    std::vector<uint32_t> otherOwners_;

    // The page an overflow row's data lies on, and the LVAL page last read.
    std::vector<uint8_t> overflowPage_;
    uint32_t overflowPageNumber_ = 0;
    std::vector<uint8_t> longValuePage_;
    uint32_t longValuePageNumber_ = 0;

    // The current row.
    const uint8_t* row_ = nullptr;
    uint32_t rowPage_ = 0;  // where its bytes lie, for messages
    unsigned rowColumns_ = 0;
    const uint8_t* nullMask_ = nullptr;
    size_t fixedEnd_ = 0;               // end of the fixed area (start of the variable data)
    std::vector<uint16_t> varOffsets_;  // varCount_ + 1 entries used when some were read
    unsigned varCount_ = 0;

    // Storage reused from value to value.
    std::string bytes_;
    std::u16string wide_;
    std::string text_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_ROWS_H_
