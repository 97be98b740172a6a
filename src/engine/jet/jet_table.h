// Table definitions (TDEF pages) and the usage maps that list a table's
// pages.
#ifndef QDPROJECTDB_ENGINE_JET_JET_TABLE_H_
#define QDPROJECTDB_ENGINE_JET_JET_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"

namespace qdprojectdb::engine::jet {

// Column type codes as stored.
enum ColumnType : uint8_t {
    kColumnBoolean = 0x01,
    kColumnByte = 0x02,
    kColumnInteger = 0x03,
    kColumnLong = 0x04,
    kColumnCurrency = 0x05,
    kColumnSingle = 0x06,
    kColumnDouble = 0x07,
    kColumnDate = 0x08,
    kColumnBinary = 0x09,
    kColumnText = 0x0A,
    kColumnOle = 0x0B,
    kColumnMemo = 0x0C,
    kColumnGuid = 0x0F,
    kColumnNumeric = 0x10,
    kColumnComplex = 0x12,
    kColumnBigInt = 0x13,
    kColumnExtendedDate = 0x14,
};

// Column flags.
constexpr uint8_t kColumnFixed = 0x01;
constexpr uint8_t kColumnAutoNumber = 0x04;
// Bits of the extra flags that mark a calculated column (2010 format on).
constexpr uint8_t kColumnCalculated = 0xC0;

struct Column {
    std::u16string name;
    uint8_t type = 0;
    uint8_t flags = 0;
    uint8_t precision = 0;     // Numeric (Jet 4)
    uint8_t scale = 0;         // Numeric
    uint16_t number = 0;       // bit in a row's null mask
    uint16_t varIndex = 0;     // entry in a row's variable offsets (variable columns)
    uint16_t fixedOffset = 0;  // place in a row's fixed area (fixed columns)
    uint16_t length = 0;       // declared bytes
    uint8_t typeSize = 0;      // FixedSizeOf(type)
    // Text and Memo: the sort order of their index keys (0x0409 General);
    // Jet 4 also keeps the sort order's version (0 General Legacy), Jet 3
    // the code page of the column's text (0: the file's).
    uint16_t sortOrder = 0;
    uint8_t sortOrderVersion = 0;
    uint16_t codePage = 0;
    // An ACE calculated column: its stored result, wrapped, always lies in
    // the variable area (a Boolean result too, which is no null-mask bit).
    bool calculated = false;

    bool fixed() const { return (flags & kColumnFixed) != 0 && !calculated; }
};

// Where a field of a table definition lies: the TDEF page (the first or a
// continuation page) and the offset on it, so a writer can change it there.
struct DefinitionPlace {
    uint32_t page = 0;
    uint32_t offset = 0;
};

// Index flags, and the flag of an index column.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;
constexpr uint8_t kIndexColumnAscending = 0x01;

// The most columns one index keys on.
constexpr size_t kMaxIndexColumns = 10;

struct IndexColumn {
    uint16_t number = 0;  // the column's number (Column::number)
    size_t column = 0;    // its place in TableDef::columns
    bool ascending = true;
};

// An index as its pages store it: the key columns, the root page of its
// entries and the statistics the definition keeps. Several logical indexes
// may share one.
struct PhysicalIndex {
    std::vector<IndexColumn> columns;  // in key order
    uint32_t usageMap = 0;             // row pointer to the map of the index's pages
    uint32_t firstPage = 0;            // the root page
    uint8_t flags = 0;
    uint32_t uniqueKeyCount = 0;  // distinct keys, a statistic (stale in some system tables)
    DefinitionPlace uniqueKeyCountAt;
    DefinitionPlace firstPageAt;

    bool unique() const { return (flags & kIndexUnique) != 0; }
    bool ignoresNulls() const { return (flags & kIndexIgnoreNulls) != 0; }
    bool required() const { return (flags & kIndexRequired) != 0; }
};

// Kinds of logical index.
constexpr uint8_t kIndexPlain = 0;
constexpr uint8_t kIndexPrimaryKey = 1;
constexpr uint8_t kIndexForeignKey = 2;

// An index as the schema names it.
struct LogicalIndex {
    std::u16string name;
    uint32_t number = 0;
    uint32_t physical = 0;  // entry of TableDef::physicalIndexes
    uint8_t kind = kIndexPlain;
    // A foreign key: the index and table it relates to, and what a change
    // there does here.
    uint8_t relatedType = 0;
    uint32_t relatedIndex = UINT32_MAX;  // UINT32_MAX: none
    uint32_t relatedTable = 0;           // its TDEF page
    uint8_t cascadeUpdates = 0;
    uint8_t cascadeDeletes = 0;  // 0x01 delete, 0x02 set null

    bool primaryKey() const { return kind == kIndexPrimaryKey; }
    bool foreignKey() const { return kind == kIndexForeignKey; }
};

struct TableDef {
    uint32_t page = 0;            // the first TDEF page: data pages name it as their owner
    std::vector<Column> columns;  // in the order the definition lists them
    uint32_t ownedPagesMap = 0;   // row pointer to the map of the table's pages
    // The lowest column number of a variable column (UINT32_MAX when there
    // is none): rows with fewer columns carry no variable offsets to read.
    uint32_t firstVarNumber = UINT32_MAX;
    std::vector<uint32_t> definitionPages;  // the TDEF pages, first page first
    std::vector<PhysicalIndex> physicalIndexes;
    std::vector<LogicalIndex> logicalIndexes;

    // Whether an index keys unique values: its flag, or a primary key on it.
    bool IsUnique(size_t physical) const;
};

// The bytes of the definition that begins on page: the first page whole,
// then each continuation page from byte 8 on. Throws Damage.
std::vector<uint8_t> JoinDefinitionPages(const JetFile& file, uint32_t first,
                                         std::vector<uint32_t>* pages = nullptr);

// Reads the definition that begins on page, following its continuation
// pages. Throws Damage.
TableDef ReadTableDef(const JetFile& file, uint32_t page);

// The pages that the usage map at mapPointer marks, in increasing order, each
// checked against the file. Throws Damage.
std::vector<uint32_t> ReadUsageMap(const JetFile& file, uint32_t mapPointer);

// The fixed size in bytes of a type's values (Boolean takes none in a row;
// Text and Binary have their declared length); 0 for long values.
size_t FixedSizeOf(uint8_t type);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_TABLE_H_
