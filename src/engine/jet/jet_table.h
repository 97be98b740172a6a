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
    uint8_t scale = 0;         // Numeric
    uint16_t number = 0;       // bit in a row's null mask
    uint16_t varIndex = 0;     // entry in a row's variable offsets (variable columns)
    uint16_t fixedOffset = 0;  // place in a row's fixed area (fixed columns)
    uint16_t length = 0;       // declared bytes
    uint8_t typeSize = 0;      // FixedSizeOf(type)
    // An ACE calculated column: its stored result, wrapped, always lies in
    // the variable area (a Boolean result too, which is no null-mask bit).
    bool calculated = false;

    bool fixed() const { return (flags & kColumnFixed) != 0 && !calculated; }
};

struct TableDef {
    uint32_t page = 0;            // the first TDEF page: data pages name it as their owner
    std::vector<Column> columns;  // in the order the definition lists them
    uint32_t ownedPagesMap = 0;   // row pointer to the map of the table's pages
    // The lowest column number of a variable column (UINT32_MAX when there
    // is none): rows with fewer columns carry no variable offsets to read.
    uint32_t firstVarNumber = UINT32_MAX;
};

// The bytes of the definition that begins on page: the first page whole,
// then each continuation page from byte 8 on. Throws Damage.
std::vector<uint8_t> JoinDefinitionPages(const JetFile& file, uint32_t first);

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
