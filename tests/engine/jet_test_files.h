// What the Jet writer's tests share: the corpus files and their tables,
// the written file checked by our reader's index walk and by the outside
// readers there are (mdb-export, and the checker QD_JET_CHECKER_DIR names).
#ifndef QDPROJECTDB_TESTS_ENGINE_JET_TEST_FILES_H_
#define QDPROJECTDB_TESTS_ENGINE_JET_TEST_FILES_H_

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/jet/index_check.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_index.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {

inline const std::filesystem::path& JetData() {
    static const std::filesystem::path path(QD_JET_DATA_DIR);
    return path;
}

#define REQUIRE_JET_DATA()                                                                        \
    if (!std::filesystem::is_directory(::qdprojectdb::engine::jet::JetData() / "corpus")) {       \
        GTEST_SKIP() << "no Jet test data in " << ::qdprojectdb::engine::jet::JetData().string(); \
    }

inline std::string Corpus(const std::string& name) {
    std::ifstream in(JetData() / "corpus" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files whose pages are not encoded.
inline const char* const kPlainFiles[] = {
    "charsetGBK.mdb",
    "compIndexTestV1997.mdb",
    "compIndexTestV2003.mdb",
    "delTestV1997.mdb",
    "delTestV2000.mdb",
    "fixedNumericTestV2003.mdb",
    "genBigV2003.mdb",
    "genTypesV2000.mdb",
    "overflowTestV1997.mdb",
    "overflowTestV2003.mdb",
    "test2V1997.mdb",
    "test2V2000.mdb",
    "testIndexCodesV1997.mdb",
    "testIndexCodesV2000-2009.mdb",
    "testIndexPropertiesV2003.mdb",
    "testPromotionV2000.mdb",
    "testUnicodeCompV2003.mdb",
    "testV1997.mdb",
    "testV2000.mdb",
    "testV2007.accdb",
};

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

struct CatalogTable {
    std::u16string name;
    uint32_t page;  // its definition's first page
};

// The tables of the catalog: rows of type 1, system tables ("MSys...")
// included when asked.
inline std::vector<CatalogTable> Tables(const std::shared_ptr<JetFile>& file, bool system) {
    auto catalog = std::make_shared<TableDef>(ReadTableDef(*file, 2));
    size_t id = 0, name = 0, type = 0;
    for (size_t i = 0; i < catalog->columns.size(); ++i) {
        const std::u16string& n = catalog->columns[i].name;
        if (n == u"Id") id = i;
        if (n == u"Name") name = i;
        if (n == u"Type") type = i;
    }
    std::vector<CatalogTable> tables;
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t t = 0, page = 0;
        std::u16string text;
        if (!rows.ReadInteger(type, &t) || t != 1 || !rows.ReadInteger(id, &page)) continue;
        rows.ReadWide(name, &text);
        if (!system && text.rfind(u"MSys", 0) == 0) continue;
        tables.push_back({text, static_cast<uint32_t>(page & 0x00FFFFFF)});
    }
    return tables;
}

inline uint32_t TablePage(PageStore& store, const std::u16string& name) {
    for (const CatalogTable& table : Tables(OpenStoreView(store), true)) {
        if (table.name == name) return table.page;
    }
    ADD_FAILURE() << "no table " << Narrow(name);
    return 0;
}

// A stored value as a writer's value: the writer's own decoding, and a Memo
// (which TableReader hands over whole) as its text.
inline WriteValue ValueOf(const JetFile& file, const Column& column, const std::string& bytes) {
    if (column.type == kColumnMemo) {
        std::u16string text;
        EXPECT_TRUE(
            file.DecodeText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &text));
        return WriteValue::Text(text);
    }
    return DecodeValue(file, column, bytes, 0);
}

// A row of a table read back: its pointer and its values as a writer
// takes them.
struct TableRow {
    uint32_t pointer;
    std::vector<WriteValue> values;
};

inline std::vector<TableRow> ReadRows(PageStore& store, uint32_t tablePage) {
    std::shared_ptr<JetFile> file = OpenStoreView(store);
    auto table = std::make_shared<TableDef>(ReadTableDef(*file, tablePage));
    TableReader reader(file, table);
    std::vector<TableRow> rows;
    std::string bytes;
    FieldValue field;
    while (reader.Next()) {
        const RowPointer at = reader.Position();
        TableRow row{(at.page << 8) | at.row, {}};
        for (size_t i = 0; i < table->columns.size(); ++i) {
            const Column& column = table->columns[i];
            if (column.type == kColumnBoolean) {
                reader.Read(i, &field);
                row.values.push_back(WriteValue::Boolean(field.AsBoolean()));
            } else if (!reader.ReadStored(i, &bytes)) {
                row.values.push_back(WriteValue::Null());
            } else {
                row.values.push_back(ValueOf(*file, column, bytes));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Values of every type within their column's bounds, from a seed.
class RandomValues {
public:
    RandomValues(uint32_t seed, bool jet3) : random_(seed), jet3_(jet3) {}

    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }

    std::u16string Text(size_t length) {
        // ASCII, Latin-1 and (Jet 4) wider characters: runs that compress
        // and runs that do not.
        static const char16_t kJet3[] = u"abcXYZ 019_-\u00e9\u00df\u00fc\u00a3\u20ac";
        static const char16_t kJet4[] = u"abcXYZ 019_-\u00e9\u00df\u0416\u03a9\u65e5\u672c\u20ac";
        const std::u16string pool = jet3_ ? kJet3 : kJet4;
        std::u16string text;
        for (size_t i = 0; i < length; ++i) text += pool[Below(pool.size())];
        return text;
    }

    std::string Bytes(size_t length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(random_());
        return bytes;
    }

    // A long value's length: empty, inline, one row, or a chain.
    size_t LongLength() {
        static const size_t kLengths[] = {0, 1, 40, 64, 65, 300, 2000, 4060, 4100, 9000, 30000};
        return kLengths[Below(std::size(kLengths))];
    }

    WriteValue For(const Column& column, const ColumnFacts& facts) {
        if (column.type != kColumnBoolean && Below(8) == 0) return WriteValue::Null();
        if ((column.flags & kColumnAutoNumber) != 0) return WriteValue::Null();
        switch (column.type) {
            case kColumnBoolean:
                return WriteValue::Boolean(Below(2) == 1);
            case kColumnByte:
                return WriteValue::Integer(static_cast<int64_t>(Below(256)));
            case kColumnInteger:
                return WriteValue::Integer(static_cast<int16_t>(random_()));
            case kColumnLong:
                return WriteValue::Integer(static_cast<int32_t>(random_()));
            case kColumnBigInt:
                return WriteValue::Integer(static_cast<int64_t>(random_()) - (1ll << 31));
            case kColumnCurrency:
                return WriteValue::Currency(
                    static_cast<int64_t>(random_() % 9000000000000000000ull) -
                    4500000000000000000ll);
            case kColumnSingle:
                // 24 bits over 64: a float exactly, whatever precision the
                // arithmetic here has (x87 keeps more).
                return WriteValue::Double(
                    static_cast<double>(static_cast<int32_t>(random_()) >> 8) / 64.0);
            case kColumnDouble:
                return WriteValue::Double(static_cast<double>(static_cast<int64_t>(random_())) /
                                          1e7);
            case kColumnDate:
                return WriteValue::Date(static_cast<double>(Below(3600000)) / 1000.0 - 700.0);
            case kColumnGuid:
                return WriteValue::Guid(Bytes(16));
            case kColumnNumeric: {
                const unsigned precision = facts.precision == 0 ? 18 : facts.precision;
                uint64_t low = random_();
                uint64_t limit = 1;
                for (unsigned i = 0; i < std::min(precision, 18u); ++i) limit *= 10;
                low %= limit;
                const uint64_t high = precision >= 28 && Below(2) == 1 ? random_() % 500000000 : 0;
                return WriteValue::Decimal(Below(2) == 1 && (low | high) != 0, high, low,
                                           column.scale);
            }
            case kColumnText: {
                const size_t limit = jet3_ ? column.length / 2u : column.length / 2u;
                return WriteValue::Text(Text(Below(std::min<size_t>(limit, 80) + 1)));
            }
            case kColumnBinary:
                return WriteValue::Binary(
                    Bytes(column.fixed() ? column.length : Below(column.length + 1u)));
            case kColumnMemo:
                return WriteValue::Text(Text(LongLength() / 2));
            case kColumnOle:
                return WriteValue::Binary(Bytes(LongLength()));
            default:
                ADD_FAILURE() << "no values for type " << int(column.type);
                return WriteValue::Null();
        }
    }

private:
    std::mt19937_64 random_;
    bool jet3_;
};

// Every index of the table walked and compared with its rows made into keys
// again, and its usage map with the pages walked; with written, the
// unique-key counts are those of the entries.
inline void ExpectIndexesExact(PageStore& store, uint32_t tablePage, bool written = true) {
    std::shared_ptr<JetFile> file = OpenStoreView(store);
    auto table = std::make_shared<const TableDef>(ReadTableDef(*file, tablePage));
    std::vector<IndexVerdict> verdicts;
    try {
        verdicts = VerifyIndexEntries(file, table);
    } catch (const Damage& damage) {
        FAIL() << "page " << damage.page << ": " << damage.what;
    }
    EXPECT_EQ(FirstInexactIndex(verdicts), "");
    for (size_t i = 0; written && i < verdicts.size(); ++i) {
        std::vector<IndexEntry> entries =
            ReadIndexEntries(*file, *table, table->physicalIndexes[i]);
        EXPECT_EQ(table->physicalIndexes[i].uniqueKeyCount, DistinctKeys(entries));
    }
}

// A file image written where outside programs can read it.
class FileOnDisk {
public:
    FileOnDisk(const std::string& image, const std::string& name) : path_(folder_.Join(name)) {
        std::ofstream(path_, std::ios::binary) << image;
    }
    const std::string& path() const { return path_; }

private:
    testing::TempFolder folder_;
    std::string path_;
};

// What a command prints (with its errors when asked), and whether it ran to
// a zero exit. The outside readers are POSIX programs: on Windows there are
// none.
#ifdef _WIN32
inline bool RunCommand(const std::string&, std::string* out, bool = false) {
    out->clear();
    return false;
}
inline bool HaveMdbTools() { return false; }
#else
inline bool RunCommand(const std::string& command, std::string* out, bool withErrors = false) {
    out->clear();
    FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
    return pclose(pipe) == 0;
}

inline bool HaveMdbTools() {
    static const bool have = std::system("mdb-export --version >/dev/null 2>&1") == 0;
    return have;
}
#endif

// The rows mdb-export prints for a table, sorted (binary in hex, control
// characters escaped, so one row is one line).
inline std::vector<std::string> MdbRows(const std::string& path, const std::string& table) {
    std::string out;
    EXPECT_TRUE(RunCommand("mdb-export -H -e -b hex '" + path + "' '" + table + "'", &out)) << path;
    std::vector<std::string> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An outside Jet checker (JetCheck.java beside the library it uses, in the
// folder QD_JET_CHECKER_DIR names: every table scanned against its row
// count, every index walked against the scan), compiled once; empty without
// one or without Java.
inline const std::string& JetCheckCommand() {
    static const std::string command = [] {
        const char* given = std::getenv("QD_JET_CHECKER_DIR");
        std::string out;
        if (given == nullptr || !RunCommand("javac -version", &out, true)) return std::string();
        const std::filesystem::path dir(given);
        if (!std::filesystem::exists(dir / "JetCheck.java")) return std::string();
        static testing::TempFolder classes;
        const std::string cp =
            (dir / "jackcess.jar").string() +
            ":/usr/share/java/commons-lang3.jar:/usr/share/java/commons-logging.jar";
        if (!RunCommand("javac -cp '" + cp + "' -d '" + classes.path() + "' '" +
                            (dir / "JetCheck.java").string() + "'",
                        &out, true)) {
            return std::string();
        }
        return "java -cp '" + cp + ":" + classes.path() + "' JetCheck";
    }();
    return command;
}

// The checker's report (out, for files it was given) finds no fault in the
// table of the file at path; other tables of a file may carry faults of
// their own.
inline void ExpectCheckerFindsNoFault(const std::string& out, const std::string& path,
                                      const std::string& table) {
    const size_t at = out.find(path + ": ");
    ASSERT_NE(at, std::string::npos) << out;
    const size_t end = out.find("\n/", at);
    const std::string report = out.substr(at, end == std::string::npos ? end : end - at);
    const size_t line = report.find("\n  " + table + ": rows ");
    ASSERT_NE(line, std::string::npos) << report;
    const std::string checked = report.substr(line + 1, report.find('\n', line + 1) - line - 1);
    for (const char* fault : {"MISMATCH", "ERROR"}) {
        EXPECT_EQ(checked.find(fault), std::string::npos) << checked;
    }
}

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_TESTS_ENGINE_JET_TEST_FILES_H_
