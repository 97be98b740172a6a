/*
 * Inserts, updates and deletes the rows of one Jet table, and keeps its row count, autonumber,
 * usage maps and long values in step. Opening a writer first reads the table's definition and
 * refuses tables with columns or maps it cannot handle. A new row is encoded in memory first; then
 * the long values that must lie outside it are stored, and their headers are put into the row
 * before it goes to a page. Existing rows are found through Locate, which resolves a row pointer
 * to the slot holding the bytes. The counters on the definition page are written last.
 */
#include "engine/jet/table_writer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "engine/jet/data_page.h"
#include "engine/jet/memory_page_store.h"

namespace qdprojectdb::engine::jet {
namespace {

// Where the definition's fields lie, from the start of its first page.
struct DefinitionFields {
    // The row count and the autonumber are 32-bit little-endian numbers on the definition's first
    // page, which SetCounters rewrites there.
    size_t rowCount;
    size_t autoNumber;
    // A 16-bit count, handed to ShapeOf as the table's column count; it is read apart from the
    // number of columns the table has now.
    size_t maxColumns;
    size_t variableColumns;
    size_t columnCount;
    size_t logicalIndexCount;
    size_t physicalIndexCount;
    size_t freeSpaceMap;
    // Start of one block per physical index. The column descriptors follow, so their place depends
    // on the index count: a Jet 4 table with 2 physical indexes has them at 63 + 2 * 12 = 87.
    size_t indexBlocks;
    size_t indexBlockSize;
    size_t columnSize;
    size_t physicalIndexSize;
    size_t logicalIndexSize;
};
// The numbers are matched to the members by position alone, so a member added or moved in
// DefinitionFields needs the same change in both lists.
constexpr DefinitionFields kJet3Fields{12, 16, 21, 23, 25, 27, 31, 39, 43, 8, 18, 39, 20};
constexpr DefinitionFields kJet4Fields{16, 20, 41, 43, 45, 47, 51, 59, 63, 12, 25, 52, 28};

// The type a column may have to be written.
bool Writable(uint8_t type) {
    // One column of a type not listed here makes ReadWritableTable refuse the whole table, even if
    // its values would be null.
    switch (type) {
        case kColumnBoolean:
        case kColumnByte:
        case kColumnInteger:
        case kColumnLong:
        case kColumnCurrency:
        case kColumnSingle:
        case kColumnDouble:
        case kColumnDate:
        case kColumnBinary:
        case kColumnText:
        case kColumnOle:
        case kColumnMemo:
        case kColumnGuid:
        case kColumnNumeric:
        case kColumnBigInt:
            return true;
        default:
            return false;
    }
}

// Only these columns can give up room in a row, since their data may be moved out and leave just a
// header behind.
bool IsLongValue(const Column& column) {
    return column.type == kColumnMemo || column.type == kColumnOle;
}

// Bit of Column::flags, tested only together with the GUID type.
constexpr uint8_t kGuidAutoNumber = 0x40;

// The type test matters as much as the flag: the counter numbers Long columns only, and GUID
// autonumbers are handled apart in Insert.
bool IsAutoNumber(const Column& column) {
    return (column.flags & kColumnAutoNumber) != 0 && column.type == kColumnLong;
}

// A number given for an autonumber column moves the counter on past it.
void AdvanceAutoNumber(const WriteValue& value, uint32_t* counter) {
    // The comparison is made in 64 bits, so negative numbers compare correctly. With the counter
    // at 7, a value of 12 moves it to 12, while 5, -3, null or anything above INT32_MAX leaves it
    // at 7.
    if (value.kind == ValueKind::kInteger && value.integer > *counter &&
        value.integer <= INT32_MAX) {
        *counter = static_cast<uint32_t>(value.integer);
    }
}

}  // namespace

// Reads the definition twice: through the reader for the columns, then byte by byte for what the
// writer needs besides, such as text compression, precision and the long-value maps. Refusals are
// thrown here, before a TableWriter exists.
WritableTable ReadWritableTable(PageStore& store, uint32_t definitionPage) {
    const JetFile& file = store.file();
    if (file.encoded()) {
        ThrowRefusal(kEngineReadOnly,
                     "the file's pages are encoded, and encoded pages are not written");
    }
    const std::shared_ptr<JetFile> view = OpenStoreView(store);
    WritableTable out;
    out.table = ReadTableDef(*view, definitionPage);
    // Joined, the definition is one run of bytes, so the walk below can cross from page to page by
    // plain offsets.
    const std::vector<uint8_t> def = JoinDefinitionPages(*view, definitionPage);
    const DefinitionFields& f = file.jet3() ? kJet3Fields : kJet4Fields;
    auto fail = [definitionPage](const std::string& what) { ThrowDamage(definitionPage, what); };

    // Every column must pass, because a row is always assembled whole, with a value for each
    // column.
    for (const Column& column : out.table.columns) {
        if (column.calculated) {
            ThrowRefusal(kEngineReadOnly,
                         "field " + HostName(column.name) +
                             " is calculated, and calculated fields are not written");
        }
        if (column.type == kColumnComplex) {
            ThrowRefusal(kEngineReadOnly,
                         "field " + HostName(column.name) +
                             " is a complex or attachment field, which is not written");
        }
        if (!Writable(column.type)) {
            ThrowRefusal(kEngineReadOnly, "field " + HostName(column.name) + " is of the type " +
                                              Decimal(column.type) + ", which is not written");
        }
    }
    // Zero in either map pointer means there is no map. The row store is built on both, so the
    // table is refused here.
    out.freeSpaceMap = Get32(&def[f.freeSpaceMap]);
    if (out.table.ownedPagesMap == 0 || out.freeSpaceMap == 0) {
        ThrowRefusal(kEngineReadOnly, "the table has no usage maps to record new pages in");
    }
    out.maxColumns = Get16(&def[f.maxColumns]);
    out.variableColumns = Get16(&def[f.variableColumns]);
    const size_t columnCount = out.table.columns.size();
    // Held in 64 bits so that multiplying the counts by the entry sizes below cannot wrap.
    const uint64_t logical = Get32(&def[f.logicalIndexCount]);
    const uint64_t physical = Get32(&def[f.physicalIndexCount]);
    out.physicalIndexes = static_cast<uint32_t>(physical);

    // The column descriptors again, for what the reader leaves out.
    uint64_t at = f.indexBlocks + physical * f.indexBlockSize;
    out.facts.resize(columnCount);
    for (size_t i = 0; i < columnCount; ++i) {
        // Only Jet 4 descriptors give these two facts; for Jet 3 they keep their defaults,
        // precision 0 and no compression.
        const uint8_t* d = &def[at + i * f.columnSize];
        if (!file.jet3()) {
            out.facts[i].precision = d[11];
            out.facts[i].compressedText = (d[16] & 0x01) != 0;
        }
    }
    at += columnCount * f.columnSize;
    // Past the names, the index definitions and the index names lies the
    // list of the long-value columns' usage maps.
    const size_t lengthSize = file.jet3() ? 1 : 2;
    // Steps over names by their stored byte length: a length of 8 moves the position on by 10 in
    // Jet 4 and by 9 in Jet 3. Only the length itself is checked here; a last name that runs too
    // far is caught by the next bounds check.
    auto skipNames = [&](uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            if (at + lengthSize > def.size()) fail("the names run past the table definition");
            at += lengthSize + (file.jet3() ? def[at] : Get16(&def[at]));
        }
    };
    skipNames(columnCount);
    // Both kinds of index entries must be skipped, but only the logical indexes have names after
    // them.
    at += physical * f.physicalIndexSize + logical * f.logicalIndexSize;
    skipNames(logical);
    // Zero stays for a column the list does not mention and means it has no maps, so PrepareRow
    // refuses to store its values outside the row.
    out.longValueOwnedMap.assign(columnCount, 0);
    out.longValueFreeMap.assign(columnCount, 0);
    // Each entry takes 10 bytes: a 16-bit column number, then the 32-bit pointers to the owned and
    // the free map. The number 0xFFFF ends the list.
    while (true) {
        if (at + 2 > def.size()) fail("the long-value usage maps run past the table definition");
        const uint16_t number = Get16(&def[at]);
        if (number == 0xFFFF) break;
        // Tested only after the end mark, which is 2 bytes long and may be the last thing in the
        // definition.
        if (at + 10 > def.size()) fail("the long-value usage maps run past the table definition");
        for (size_t i = 0; i < columnCount; ++i) {
            // Entries name a column by its number, which need not be its position in the table,
            // hence the search. A number that matches no column is passed over.
            if (out.table.columns[i].number == number) {
                out.longValueOwnedMap[i] = Get32(&def[at + 2]);
                out.longValueFreeMap[i] = Get32(&def[at + 6]);
            }
        }
        at += 10;
    }
    return out;
}

// Gives one value per column in the table's order, the same form PrepareRow takes. The page serves
// only to name the place of damage.
std::vector<WriteValue> DecodeRow(PageStore& store, const TableDef& table, std::string_view image,
                                  uint32_t page) {
    const JetFile& file = store.file();
    StoredRow stored;
    if (!stored.Parse(file.jet3(), table, image)) {
        ThrowDamage(page, "a row on page " + Decimal(page) + " cannot be read");
    }
    std::vector<WriteValue> values;
    values.reserve(table.columns.size());
    for (const Column& column : table.columns) {
        std::string_view bytes;
        // Booleans come first because their value is the null-mask bit itself; Locate would report
        // them as null.
        if (column.type == kColumnBoolean) {
            values.push_back(WriteValue::Boolean(stored.IsSet(column)));
        } else if (!stored.Locate(column, &bytes)) {
            values.push_back(WriteValue::Null());
        } else if (column.type == kColumnMemo) {
            // The row holds only the long value's header, perhaps with inline data, so the full
            // bytes are fetched before they are decoded as text.
            const std::string data = ReadLongValue(store, bytes);
            std::u16string text;
            if (!file.DecodeText(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                 &text)) {
                ThrowDamage(page, "a memo has an odd number of bytes");
            }
            values.push_back(WriteValue::Text(std::move(text)));
        } else if (column.type == kColumnOle) {
            values.push_back(WriteValue::Binary(ReadLongValue(store, bytes)));
        } else {
            values.push_back(DecodeValue(file, column, bytes, page));
        }
    }
    return values;
}

// table_ must be initialized before shape_ and rows_, which are built from it, and members are
// initialized in the order the class declares them. The hook may be null and is tested before each
// call.
TableWriter::TableWriter(PageStore& store, uint32_t definitionPage, RowChangeHook* hook)
    : store_(store),
      allocator_(store),
      table_(ReadWritableTable(store, definitionPage)),
      shape_(ShapeOf(table_.table, table_.maxColumns, table_.variableColumns)),
      hook_(hook),
      rows_(store, allocator_, table_.table.page, table_.table.ownedPagesMap, table_.freeSpaceMap),
      countAt_(store.file().jet3() ? kJet3Fields.rowCount : kJet4Fields.rowCount),
      autoNumberAt_(store.file().jet3() ? kJet3Fields.autoNumber : kJet4Fields.autoNumber) {}

// Read from the store at each call rather than kept in memory, so it reflects the last
// SetCounters.
uint32_t TableWriter::storedRowCount() {
    std::vector<uint8_t> page(store_.file().pageSize());
    store_.Read(table_.table.page, page.data());
    return Get32(&page[countAt_]);
}

uint32_t TableWriter::lastAutoNumber() {
    std::vector<uint8_t> page(store_.file().pageSize());
    store_.Read(table_.table.page, page.data());
    return Get32(&page[autoNumberAt_]);
}

// Adds delta to the row count and sets the autonumber, or keeps the stored one when none is given.
// A delta of -1 becomes 0xFFFFFFFF, and the unsigned sum wraps to the right count: 5 becomes 4.
// The page is read afresh and written back whole, so its other bytes are preserved.
void TableWriter::SetCounters(int delta, std::optional<uint32_t> lastAutoNumber) {
    std::vector<uint8_t> page(store_.file().pageSize());
    store_.Read(table_.table.page, page.data());
    const uint32_t count = Get32(&page[countAt_]) + static_cast<uint32_t>(delta);
    const uint32_t autoNumber = lastAutoNumber.value_or(Get32(&page[autoNumberAt_]));
    for (int i = 0; i < 4; ++i) {
        page[countAt_ + i] = static_cast<uint8_t>(count >> (8 * i));
        page[autoNumberAt_ + i] = static_cast<uint8_t>(autoNumber >> (8 * i));
    }
    store_.Write(table_.table.page, page.data());
}

// Encodes a row without writing to the store, so a refusal here leaves the file as it was. Values
// that go outside get a zero-filled header as a placeholder, which lets the row be measured now;
// StoreRow puts in the real one.
TableWriter::PreparedRow TableWriter::PrepareRow(const std::vector<WriteValue>& values) {
    const JetFile& file = store_.file();
    const std::vector<Column>& columns = table_.table.columns;
    if (values.size() != columns.size()) {
        ThrowRefusal(kEngineMisuse, "a row of " + Decimal(values.size()) +
                                        " values for a table of " + Decimal(columns.size()) +
                                        " fields");
    }
    PreparedRow prepared;
    std::vector<RowCell>& cells = prepared.cells;
    std::vector<std::string>& longData = prepared.longData;
    std::vector<bool>& outside = prepared.outside;
    cells.resize(columns.size());
    longData.resize(columns.size());
    outside.assign(columns.size(), false);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        const WriteValue& value = values[i];
        // Must precede the null test: a null Boolean is stored as false, and the cell needs no
        // bytes either way.
        if (column.type == kColumnBoolean) {
            cells[i].present = IsTrue(value);
            continue;
        }
        if (value.kind == ValueKind::kNull) continue;
        cells[i].present = true;
        if (IsLongValue(column)) {
            longData[i] = EncodeLongValueData(file, column, table_.facts[i], value);
            if (longData[i].empty()) continue;  // present and empty: no header
            // Values above the inline limit go outside at once; shorter ones start inline and may
            // still be moved out below.
            outside[i] = longData[i].size() > kLongestInlineValue;
            cells[i].bytes =
                outside[i] ? std::string(kLongValueHeaderSize, '\0') : InlineLongValue(longData[i]);
        } else {
            cells[i].bytes = EncodeValue(file, column, table_.facts[i], value);
        }
    }
    // Long values leave the row, the largest first, until it fits its page.
    std::string row = AssembleRow(file.jet3(), table_.table, shape_, cells);
    // Each pass moves one more value out or throws, so the loop ends. With inline values of 900,
    // 1500 and 1500 bytes, the first of 1500 goes first, then the second, then the 900, stopping
    // as soon as the row fits.
    while (row.size() > LongestRow(file)) {
        size_t largest = columns.size();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (IsLongValue(columns[i]) && !outside[i] && !longData[i].empty() &&
                (largest == columns.size() || longData[i].size() > longData[largest].size())) {
                largest = i;
            }
        }
        // No inline long value is left to move, so the rest of the row alone is too long.
        if (largest == columns.size()) {
            ThrowRefusal(kEngineError, "the row of " + Decimal(row.size()) +
                                           " bytes is longer than a page holds");
        }
        outside[largest] = true;
        cells[largest].bytes.assign(kLongValueHeaderSize, '\0');
        row = AssembleRow(file.jet3(), table_.table, shape_, cells);
    }
    // Checked only once it is settled which values go outside: a column without maps can still
    // take values that stay inline.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (outside[i] && (table_.longValueOwnedMap[i] == 0 || table_.longValueFreeMap[i] == 0)) {
            ThrowRefusal(kEngineReadOnly, "field " + HostName(columns[i].name) +
                                              " has no usage maps to record its long values in");
        }
    }
    prepared.row = std::move(row);
    return prepared;
}

// Writes the outside values and swaps their placeholders for the headers returned, then assembles
// the row again. Without outside values the prepared row is already final and is moved out, so a
// PreparedRow can be stored only once.
std::string TableWriter::StoreRow(PreparedRow* prepared) {
    bool stored = false;
    for (size_t i = 0; i < prepared->cells.size(); ++i) {
        if (!prepared->outside[i]) continue;
        prepared->cells[i].bytes = LongValues(i).Write(prepared->longData[i]);
        stored = true;
    }
    if (!stored) return std::move(prepared->row);
    return AssembleRow(store_.file().jet3(), table_.table, shape_, prepared->cells);
}

// Releases what the row's long values occupy outside it. The image must be the row as it was
// stored, since its headers tell where the data lies.
void TableWriter::FreeLongValues(std::string_view image, uint32_t page) {
    StoredRow stored;
    if (!stored.Parse(store_.file().jet3(), table_.table, image)) {
        ThrowDamage(page, "a row on page " + Decimal(page) + " cannot be read");
    }
    const std::vector<Column>& columns = table_.table.columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string_view bytes;
        if (!IsLongValue(columns[i]) || !stored.Locate(columns[i], &bytes)) continue;
        // An empty value is stored without a header, as PrepareRow does, and has nothing outside
        // to free.
        if (bytes.size() < kLongValueHeaderSize) continue;
        if ((static_cast<uint8_t>(bytes[3]) & 0x80) != 0) continue;  // inline
        if (table_.longValueOwnedMap[i] == 0 || table_.longValueFreeMap[i] == 0) continue;
        LongValues(i).Free(bytes);
    }
}

// Creates a column's writer on first use and then keeps it, so later rows share it. Both callers
// see to it that the column has its two maps.
LongValueWriter& TableWriter::LongValues(size_t column) {
    if (longValues_.empty()) longValues_.resize(table_.table.columns.size());
    if (longValues_[column] == nullptr) {
        longValues_[column] = std::make_unique<LongValueWriter>(
            store_, allocator_, table_.longValueOwnedMap[column], table_.longValueFreeMap[column]);
    }
    return *longValues_[column];
}

// Frees one slot only; for a moved row, Delete calls this for the body and for the pointer. As
// with every page edit in this class, rows_ is told of the page after it is stored.
void TableWriter::DeleteSlot(uint32_t pageNumber, unsigned row) {
    DataPage page(store_, pageNumber);
    page.Delete(row);
    page.Store();
    rows_.Changed(page);
}

std::vector<WriteValue> TableWriter::Values(uint32_t rowPointer) {
    const Located at = Locate(rowPointer);
    return DecodeRow(store_, table_.table, at.image, at.dataPage);
}

// Finds a row by its pointer. page and row are its lasting address, dataPage and dataRow the slot
// that holds its bytes; they differ only for an overflow row. The image is a copy, so callers can
// go on using it after they change the page.
TableWriter::Located TableWriter::Locate(uint32_t rowPointer) {
    const RowPointer where = SplitRowPointer(rowPointer);
    auto noRow = [&]() {
        ThrowRefusal(kEngineError, "the table has no row " + Decimal(where.row) + " on page " +
                                       Decimal(where.page));
    };
    const std::optional<DataPage> read = DataPage::ReadOf(store_, where.page, table_.table.page);
    if (!read) noRow();
    const DataPage& page = *read;
    if (where.row >= page.rowCount()) noRow();
    Located at{where.page, where.row, 0, where.page, where.row, {}};
    std::string_view bytes = page.Row(where.row, &at.flags);
    // Update gives this flag to the body of a moved row, which is reached only through the pointer
    // in its first place and is no row by itself.
    if ((at.flags & kRowNotInScan) != 0) noRow();
    if ((at.flags & kRowOverflow) == 0) {
        at.image.assign(bytes.data(), bytes.size());
        return at;
    }
    // The content of an overflow row is a 4-byte row pointer. One step is enough, because Update
    // always rewrites the first place to point straight at the new body.
    if (bytes.size() < 4) ThrowDamage(where.page, "an overflow row is too short to point anywhere");
    const RowPointer target =
        SplitRowPointer(Get32(reinterpret_cast<const uint8_t*>(bytes.data())));
    if (target.page == 0 || target.page >= store_.pageCount()) {
        ThrowDamage(where.page, "an overflow row points past the file");
    }
    DataPage data(store_, target.page);
    // Guards against reading, and later deleting, a row of some other table through a damaged
    // pointer.
    if (data.owner() != table_.table.page) {
        ThrowDamage(target.page, "an overflow row points to a page of another table");
    }
    uint16_t flags = 0;
    std::string_view image = data.Row(target.row, &flags);
    at.dataPage = target.page;
    at.dataRow = target.row;
    at.image.assign(image.data(), image.size());
    return at;
}

// Fills null autonumbers in the caller's values, so the caller sees the numbers given. With the
// last number at 41, a null gets 42, and 42 is saved with the row count once the row is stored.
uint32_t TableWriter::Insert(std::vector<WriteValue>* values) {
    uint32_t counter = lastAutoNumber();
    const std::vector<Column>& columns = table_.table.columns;
    for (size_t i = 0; i < columns.size() && i < values->size(); ++i) {
        const Column& column = columns[i];
        WriteValue& value = (*values)[i];
        if ((column.flags & kGuidAutoNumber) != 0 && column.type == kColumnGuid &&
            value.kind == ValueKind::kNull) {
            ThrowRefusal(kEngineReadOnly, "field " + HostName(column.name) +
                                              " is a GUID autonumber, which needs a value given");
        }
        if (!IsAutoNumber(column)) continue;
        if (value.kind == ValueKind::kNull) {
            // Tested before the increment, so the numbers handed out stop at INT32_MAX, the
            // largest a Long column holds.
            if (counter == INT32_MAX) ThrowRefusal(kEngineError, "the autonumber has run out");
            value = WriteValue::Integer(++counter);
        } else {
            AdvanceAutoNumber(value, &counter);
        }
    }
    PreparedRow prepared = PrepareRow(*values);
    // Called when the row is known to be storable but nothing is written yet; Inserted follows
    // after the counters, when the row has its pointer.
    if (hook_ != nullptr) hook_->Inserting(*values);
    const std::string row = StoreRow(&prepared);
    const uint32_t pointer = rows_.AddRow(row, 0);
    SetCounters(1, counter);
    if (hook_ != nullptr) hook_->Inserted(pointer, *values);
    return pointer;
}

// The hook sees the old image before anything is freed. For a moved row both the body and the
// pointer to it are deleted, otherwise just the one slot; the autonumber is left alone, so
// deleting gives no number back.
void TableWriter::Delete(uint32_t rowPointer) {
    const Located at = Locate(rowPointer);
    if (hook_ != nullptr) hook_->Deleted(rowPointer, at.image);
    FreeLongValues(at.image, at.dataPage);
    if (at.dataPage != at.page || at.dataRow != at.row) DeleteSlot(at.dataPage, at.dataRow);
    DeleteSlot(at.page, at.row);
    SetCounters(-1, std::nullopt);
}

// Replaces the whole row while its row pointer stays valid: in all three cases below the first
// slot remains, holding either the row or a pointer to it. Unlike Insert, it gives no number to a
// null autonumber.
void TableWriter::Update(uint32_t rowPointer, const std::vector<WriteValue>& values) {
    const Located at = Locate(rowPointer);
    uint32_t counter = lastAutoNumber();
    const std::vector<Column>& columns = table_.table.columns;
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (IsAutoNumber(columns[i])) AdvanceAutoNumber(values[i], &counter);
    }
    // Everything that can be refused is, before anything changes; the old
    // long values are freed before the new ones are stored, which may take
    // their room.
    PreparedRow prepared = PrepareRow(values);
    if (hook_ != nullptr) hook_->Updated(rowPointer, at.image, values);
    FreeLongValues(at.image, at.dataPage);
    const std::string row = StoreRow(&prepared);
    const bool overflow = (at.flags & kRowOverflow) != 0;
    // Read only now, because freeing and storing long values has changed the store since Locate.
    DataPage header(store_, at.page);
    if (header.CanReplace(at.row, row.size())) {
        // In place, on the row's own page (an overflow row comes home).
        header.Replace(at.row, row, 0);
        header.Store();
        rows_.Changed(header);
        if (overflow) DeleteSlot(at.dataPage, at.dataRow);
    } else if (overflow && DataPage(store_, at.dataPage).CanReplace(at.dataRow, row.size())) {
        DataPage data(store_, at.dataPage);
        // The body keeps its slot and its flag, so the pointer in the first place needs no change.
        data.Replace(at.dataRow, row, kRowNotInScan);
        data.Store();
        rows_.Changed(data);
    } else {
        // The row moves: its first place keeps a 4-byte pointer to it.
        if (overflow) DeleteSlot(at.dataPage, at.dataRow);
        const uint32_t target = rows_.AddRow(row, kRowNotInScan, at.page);
        std::string stub(4, '\0');
        // Low byte first, as Locate reads it back with Get32.
        for (int i = 0; i < 4; ++i) stub[i] = static_cast<char>(target >> (8 * i));
        // Loaded again instead of using header, which was read before DeleteSlot and AddRow and
        // may no longer match the stored page.
        DataPage first(store_, at.page);
        first.Replace(at.row, stub, kRowOverflow);
        first.Store();
        rows_.Changed(first);
    }
    // The number of rows is unchanged; the call saves an autonumber that a given value has moved
    // on.
    SetCounters(0, counter);
}

}  // namespace qdprojectdb::engine::jet
