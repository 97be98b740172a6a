// The Jet reader on real files, as hosts use it through the public engine
// classes: every table of every file of the test data compared field by field
// and value by value with its expected rows; the damaged files, which must be
// refused or read exactly; passwords; encoded pages; and text handed over in
// a code page that a host has set.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "support/testing.h"
#include "testutil/code_page_scope.h"
#include "testutil/fault_env.h"
#include "testutil/host_text.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using engine::Database;
using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;
using engine::Recordset;
using engine::ValueKind;

const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

#define REQUIRE_JET_DATA()                                            \
    if (!fs::is_directory(JetData() / "corpus")) {                    \
        GTEST_SKIP() << "no Jet test data in " << JetData().string(); \
    }

using Lines = std::vector<std::vector<std::string>>;

// A tab-separated file, one vector of fields per line.
Lines ReadTsv(const fs::path& path, bool header) {
    std::ifstream in(path, std::ios::binary);
    Lines lines;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (std::exchange(first, false) && header) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The text that Escaped made text of: the other backslash pairs stand.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += '\\';
                out += text[i];
        }
    }
    return out;
}

// The expected rows are UTF-8, while text reaches hosts in the system's own
// text setting as long as no code page is set: on POSIX the encoding of
// LC_CTYPE, which this scope makes UTF-8, so the rows compare as they stand;
// on Windows the ANSI code page (1252 under Wine), so each expected text is
// first converted to it, every character the code page cannot hold becoming
// '?' as the library makes it. Text outside that code page (Cyrillic, Greek,
// CJK values, U+FFFD of the Jet 3 bytes that a code page leaves undefined)
// is then checked only for its number of characters and where they stand,
// text inside it byte for byte.
class HostTextScope {
public:
    HostTextScope() : codePage_(0) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        saved_ = current != nullptr ? current : "C";
#if !defined(_WIN32)
        ok_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
#endif
    }
    HostTextScope(const HostTextScope&) = delete;
    HostTextScope& operator=(const HostTextScope&) = delete;
    ~HostTextScope() { (void)std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool ok() const { return ok_; }

    // Expected text (UTF-8: names, values) as the library must hand it over.
    std::string Text(const std::string& utf8) const {
        return kAnsiHostText ? HostTextFromUtf8(utf8) : utf8;
    }
    // An expected value in the canonical form of the rows (escaped, "\N"
    // for NULL); unescaped before it is converted, since a second byte of a
    // double-byte code page may be a '\' that the canonical form doubles.
    std::string Value(const std::string& canonical) const {
        if (!kAnsiHostText || canonical == "\\N") return canonical;
        return Escaped(Text(Unescaped(canonical)));
    }

private:
#if defined(_WIN32)
    static constexpr bool kAnsiHostText = true;
#else
    static constexpr bool kAnsiHostText = false;
#endif
    CodePageScope codePage_;
    std::string saved_;
    bool ok_ = true;
};

// A value in the canonical form of the expected rows.
std::string Canonical(const FieldValue& value) {
    if (value.IsNull()) return "\\N";
    switch (value.kind()) {
        case ValueKind::kBoolean:
            return value.AsBoolean() ? "1" : "0";
        case ValueKind::kText:
            return Escaped(value.AsBytes());
        default:
            return value.ToString();  // numbers, currency, dates, hex, GUIDs, decimals
    }
}

// Single and Double compare as numbers: the expected text is the shortest
// that reads back as the same double, ours may be written differently.
bool SameValue(const std::string& expected, const std::string& actual, const FieldValue& value,
               int16_t type) {
    if (expected == actual) return true;
    if ((type != engine::kTypeSingle && type != engine::kTypeDouble) || value.IsNull()) {
        return false;
    }
    double number = 0;
    auto [end, error] = std::from_chars(expected.data(), expected.data() + expected.size(), number);
    return error == std::errc() && end == expected.data() + expected.size() &&
           number == value.AsDouble();
}

struct ExpectedTable {
    std::string name;
    size_t rows;
    std::string stem;
};

// The tables of a file, their names as hosts see them.
std::vector<ExpectedTable> ExpectedTables(const std::string& file, const HostTextScope& host) {
    std::vector<ExpectedTable> tables;
    for (const auto& line : ReadTsv(JetData() / "expected" / file / "_tables.tsv", true)) {
        if (line.size() == 3) tables.push_back({host.Text(line[0]), std::stoul(line[1]), line[2]});
    }
    return tables;
}

std::string ConnectFor(const std::string& file) {
    return file == "password.mdb" ? ";PWD=ucanaccess" : "";
}

bool NameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The user tables of an open database, sorted as the expected lists are.
std::vector<std::string> UserTables(Database& database) {
    std::vector<std::string> names;
    const int count = database.GetTableDefCount();
    for (int i = 0; i < count; ++i) {
        engine::TableDefInfo info;
        database.GetTableDefInfo(i, &info);
        if ((info.attributes & engine::kSystemObject) == 0) names.push_back(info.name);
    }
    std::stable_sort(names.begin(), names.end(), NameLess);
    return names;
}

// Compares the fields and rows of one table with its expected files;
// returns the first difference, empty when there is none. Throws what the
// engine throws.
std::string CompareTable(Database& database, const std::string& file, const ExpectedTable& table,
                         const HostTextScope& host) {
    const fs::path base = JetData() / "expected" / file;
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, table.name.c_str(), engine::kReadOnly);
    const Lines fields = ReadTsv(base / (table.stem + ".fields.tsv"), true);
    if (recordset.GetFieldCount() != static_cast<int>(fields.size())) {
        return "field count " + std::to_string(recordset.GetFieldCount()) + ", expected " +
               std::to_string(fields.size());
    }
    std::vector<int16_t> types;
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldInfo info;
        recordset.GetFieldInfo(static_cast<int>(i), &info);
        const std::string got = std::to_string(i) + "\t" + info.name + "\t" +
                                std::to_string(info.type) + "\t" + std::to_string(info.size);
        std::string want;
        for (const std::string& part : fields[i]) want += (want.empty() ? "" : "\t") + part;
        want = host.Text(want);  // the name; the numbers are ASCII
        if (got != want) return "field " + got + ", expected " + want;
        types.push_back(info.type);
    }
    std::ifstream rows(base / (table.stem + ".rows.tsv"), std::ios::binary);
    std::string line;
    size_t row = 0;
    FieldValue value;
    for (; !recordset.IsEOF(); recordset.MoveNext(), ++row) {
        if (!std::getline(rows, line))
            return "more rows than the " + std::to_string(row) + " expected";
        size_t start = 0;
        for (size_t i = 0; i < types.size(); ++i) {
            const size_t tab = line.find('\t', start);
            const std::string want = host.Value(line.substr(start, tab - start));
            start = tab == std::string::npos ? line.size() : tab + 1;
            recordset.GetFieldValue(static_cast<int>(i), &value);
            const std::string got = Canonical(value);
            if (!SameValue(want, got, value, types[i])) {
                return "row " + std::to_string(row) + " field " + std::to_string(i) + ": got " +
                       got.substr(0, 200) + ", expected " + want.substr(0, 200);
            }
        }
    }
    if (std::getline(rows, line)) return "only " + std::to_string(row) + " rows";
    if (row != table.rows) return "row count " + std::to_string(row);
    return "";
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(JetData() / "expected", error)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string CorpusPath(const std::string& file) { return (JetData() / "corpus" / file).string(); }

TEST(JetCorpus, EveryTableOfEveryFileReadsAsExpected) {
    REQUIRE_JET_DATA();
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 21u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Database database;
        database.Open(CorpusPath(file).c_str(), false, true, ConnectFor(file).c_str());
        EXPECT_FALSE(database.CanUpdate());
        const std::vector<ExpectedTable> tables = ExpectedTables(file, host);
        std::vector<std::string> want;
        for (const ExpectedTable& table : tables) want.push_back(table.name);
        EXPECT_EQ(UserTables(database), want);
        for (const ExpectedTable& table : tables) {
            SCOPED_TRACE(table.name);
            EXPECT_EQ(CompareTable(database, file, table, host), "");
        }
    }
}

// Opens file through env and compares every table with its expected rows:
// the first difference, empty when there is none.
std::string WalkEveryTable(platform::Env& env, const std::string& file,
                           const std::vector<ExpectedTable>& tables, const HostTextScope& host) {
    Database database(nullptr, env);
    database.Open(CorpusPath(file).c_str(), false, true, ConnectFor(file).c_str());
    for (const ExpectedTable& table : tables) {
        if (std::string difference = CompareTable(database, file, table, host);
            !difference.empty()) {
            return table.name + ": " + difference;
        }
    }
    return std::string();
}

// Every call of a small file's full walk fails in turn, once and from then
// on: the open's failures are open errors, a failed read one of damage that
// names what could not be read; a walk that goes on after a failure gives
// nothing but the expected rows, and every file opened is closed again.
TEST(JetCorpus, EveryFailedReadEndsInAnEngineError) {
    REQUIRE_JET_DATA();
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    const std::string file = "testV1997.mdb";
    const std::vector<ExpectedTable> tables = ExpectedTables(file, host);
    ASSERT_FALSE(tables.empty());
    FaultEnv env;
    const auto walk = [&] { return WalkEveryTable(env, file, tables, host); };
    env.FailCall(0);
    ASSERT_EQ(walk(), "");
    const int calls = env.calls();
    ASSERT_GT(calls, 2);
    for (FaultEnv::Mode mode : {FaultEnv::Mode::kOnce, FaultEnv::Mode::kFromThenOn}) {
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) +
                         (mode == FaultEnv::Mode::kOnce ? ", once" : ", from then on"));
            env.FailCall(n, mode);
            try {
                const std::string difference = walk();
                ADD_FAILURE() << "no error; " << (difference.empty() ? "all rows" : difference);
            } catch (const EngineException& e) {
                // The look at what the path names, the look for a journal
                // beside the file, then the reader's open.
                const bool open = n <= 3;
                EXPECT_EQ(e.engineCode(), open ? engine::kEngineCantOpen : engine::kEngineCorrupt);
                EXPECT_NE(std::string(e.what()).find(open ? "cannot open" : "cannot be read"),
                          std::string::npos)
                    << e.what();
            }
            EXPECT_TRUE(env.injected());
            EXPECT_EQ(env.liveFiles(), 0);
        }
    }
}

// The same below Env: each system call that opens, describes or reads a Jet
// file fails in turn at each of its calls while the file is opened and
// walked, in each format. Every failure is an engine error (an open error
// while the file is opened, damage once it is read) that names the file,
// with the system's cause kept as the thread's last failure; never a crash,
// never rows that differ, and nothing stays open.
TEST(JetCorpus, EveryFailedSystemCallEndsInAnEngineErrorWithItsCause) {
    REQUIRE_JET_DATA();
    if (!platform::test_support::CanFailSystemCalls()) GTEST_SKIP() << "no calls to fail here";
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    using platform::test_support::SystemCall;
    struct Failure {
        const char* name;
        SystemCall call;
        int error;
        int32_t engineCode;  // what the failure is to the engine
    };
    const Failure failures[] = {
        {"read at", SystemCall::kReadAt, EIO, engine::kEngineCorrupt},
        {"open", SystemCall::kOpen, EMFILE, engine::kEngineCantOpen},
        {"describe", SystemCall::kDescribe, EIO, engine::kEngineCantOpen},
    };
    for (const std::string file : {"testV1997.mdb", "testV2000.mdb"}) {
        const std::vector<ExpectedTable> tables = ExpectedTables(file, host);
        ASSERT_FALSE(tables.empty()) << file;
        for (const Failure& failure : failures) {
            for (int pass = 0;; ++pass) {
                SCOPED_TRACE(file + ", " + failure.name + " failing after " + std::to_string(pass) +
                             " calls");
                const int64_t handles = platform::test_support::OpenHandleCount();
                platform::ClearLastFailure();
                std::string difference;
                bool thrown = false;
                bool failed = false;
                {
                    platform::test_support::FailingSystemCall failing(failure.call, failure.error,
                                                                      pass);
                    try {
                        difference = WalkEveryTable(platform::Env::Default(), file, tables, host);
                    } catch (const EngineException& e) {
                        thrown = true;
                        EXPECT_EQ(e.engineCode(), failure.engineCode);
                        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
                        EXPECT_NE(platform::LastFailureText().find(file), std::string::npos)
                            << "the cause: " << platform::LastFailureText();
                    }
                    failed = failing.failed();
                }
                EXPECT_EQ(platform::test_support::OpenHandleCount(), handles);
                if (!failed) {
                    EXPECT_FALSE(thrown);
                    EXPECT_EQ(difference, "");
                    break;
                }
                EXPECT_TRUE(thrown)
                    << "a failed call read as " << (difference.empty() ? "all rows" : difference);
            }
        }
    }
}

// Each damaged file is refused as damaged (for the whole file or one table),
// or gives exactly the intact file's rows: never fewer rows or other values
// with success.
TEST(JetCorpus, DamagedFilesAreRefusedOrReadExactly) {
    REQUIRE_JET_DATA();
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    const Lines manifest = ReadTsv(JetData() / "damaged" / "MANIFEST.tsv", false);
    ASSERT_GE(manifest.size(), 14u);
    for (const auto& entry : manifest) {
        ASSERT_EQ(entry.size(), 2u);
        SCOPED_TRACE(entry[0] + ": " + entry[1]);
        // The fault's description begins with the intact file's name.
        const std::string intact = entry[1].substr(0, entry[1].find_first_of(": "));
        ASSERT_TRUE(fs::exists(JetData() / "expected" / intact)) << intact;
        const std::string path = (JetData() / "damaged" / entry[0]).string();
        int refusals = 0;
        try {
            Database database;
            database.Open(path.c_str());
            for (const ExpectedTable& table : ExpectedTables(intact, host)) {
                SCOPED_TRACE(table.name);
                try {
                    EXPECT_EQ(CompareTable(database, intact, table, host), "");
                } catch (const EngineException& error) {
                    EXPECT_EQ(error.engineCode(), 11) << error.what();
                    EXPECT_NE(std::string(error.what()).find("page"), std::string::npos)
                        << error.what();
                    ++refusals;
                }
            }
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), 11) << error.what();
            ++refusals;
        }
        // Every fault lies where a reader meets it.
        EXPECT_GE(refusals, 1);
    }
}

TEST(JetCorpus, DamageNamesTheTableAndThePage) {
    REQUIRE_JET_DATA();
    Database database;
    database.Open((JetData() / "damaged" / "j4-lval-selfloop-memo.mdb").string().c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "alltypes");
    try {
        for (; !recordset.IsEOF(); recordset.MoveNext()) (void)recordset.GetFieldValue("memo");
        FAIL() << "a looping memo chain was read to its end";
    } catch (const EngineException& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.engineCode(), 11);
        EXPECT_NE(message.find("table \"AllTypes\""), std::string::npos) << message;
        EXPECT_NE(message.find(", page "), std::string::npos) << message;
        EXPECT_NE(message.find("loops"), std::string::npos) << message;
    }
}

TEST(JetCorpus, PasswordsAreCheckedAgainstTheHeader) {
    REQUIRE_JET_DATA();
    struct Case {
        const char* file;
        const char* connect;
        bool opens;
    };
    const Case cases[] = {
        {"password.mdb", "", false},
        {"password.mdb", ";PWD=wrong", false},
        {"password.mdb", ";PWD=UCANACCESS", false},  // passwords keep their case
        {"password.mdb", ";PWD=ucanaccess", true},
        {"password.mdb", ";pwd=ucanaccess;", true},
        {"testV2000.mdb", ";PWD=anything", true},  // a file without one takes any
        {"db-enc.mdb", "", true},                  // encoded pages need no password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.connect);
        Database database;
        if (c.opens) {
            database.Open(CorpusPath(c.file).c_str(), false, true, c.connect);
            EXPECT_TRUE(database.IsOpen());
        } else {
            EXPECT_THROW(database.Open(CorpusPath(c.file).c_str(), false, true, c.connect),
                         EngineException);
            EXPECT_FALSE(database.IsOpen());
        }
    }
    QDDatabase connection;
    EXPECT_EQ(connection.OpenDatabase(CorpusPath("password.mdb").c_str(), "wrong"), DBERR_DB_OPEN);
    EXPECT_EQ(connection.OpenDatabase(CorpusPath("password.mdb").c_str(), nullptr), DBERR_DB_OPEN);
    EXPECT_EQ(connection.OpenDatabase(CorpusPath("password.mdb").c_str(), "ucanaccess"),
              DBERR_NONE);
}

// Values of testUnicodeCompV2003.mdb's Table, row by ID, in a code page set by
// the host: what it holds comes over, the rest becomes '?'.
TEST(JetCorpus, TextComesInTheCodePageAHostSet) {
    REQUIRE_JET_DATA();
    struct Case {
        int32_t codePage;
        int id;
        std::string text;
    };
    const Case cases[] = {
        {1252, 2, "\xe4\xe4kk\xf6si\xe4"},  // ääkkösiä
        {1252, 3, "???"},                   // Мир
        {1252, 5, "????????"},              // 漢字仮名交じり文
        {932, 5, "\x8a\xbf\x8e\x9a\x89\xbc\x96\xbc\x8c\xf0\x82\xb6\x82\xe8\x95\xb6"},
        {932, 3, "\x84M\x84y\x84\x82"},  // Cyrillic is in 932
        {932, 2, "??kk?si?"},            // ä is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " row " + std::to_string(c.id));
        CodePageScope scope(c.codePage);
        ASSERT_TRUE(scope.set());
        Database database;
        database.Open(CorpusPath("testUnicodeCompV2003.mdb").c_str());
        Recordset recordset(&database);
        recordset.Open(engine::kOpenSnapshot, "Table");
        bool found = false;
        for (; !recordset.IsEOF(); recordset.MoveNext()) {
            if (recordset.GetFieldValue("ID").AsInteger() != c.id) continue;
            EXPECT_EQ(recordset.GetFieldValue("Unicode").AsBytes(), c.text);
            found = true;
        }
        EXPECT_TRUE(found);
    }
}

// A snapshot goes back to its first row and refuses changes; its cursor
// reads on after the driver that made it is gone, as a query over the
// driver's tables relies on.
TEST(JetCorpus, SnapshotsRefuseChangesAndOutliveTheirDriver) {
    REQUIRE_JET_DATA();
    const std::string path = CorpusPath("compIndexTestV2003.mdb");
    Database database;
    database.Open(path.c_str(), false, true);
    EXPECT_THROW(database.Execute("DELETE FROM Table1"), EngineException);
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "TABLE1");
    EXPECT_THROW(recordset.Edit(), EngineException);
    EXPECT_THROW(recordset.Open(engine::kOpenSnapshot, "Table1"), EngineException);
    const std::string first = recordset.GetFieldValue(0).ToString();
    int rows = 0;
    for (; !recordset.IsEOF(); recordset.MoveNext()) ++rows;
    EXPECT_EQ(rows, 512);
    recordset.MoveFirst();
    EXPECT_EQ(recordset.GetFieldValue(0).ToString(), first);
    Recordset missing(&database);
    EXPECT_THROW(missing.Open(engine::kOpenSnapshot, "NoSuchTable"), EngineException);

    std::unique_ptr<engine::DatabaseDriver> jet =
        engine::OpenDriver(path, true, "", platform::Env::Default());
    EXPECT_FALSE(jet->CanUpdate());
    std::unique_ptr<engine::SnapshotCursor> cursor = jet->OpenSnapshot("table1");
    jet.reset();
    int read = 0;
    FieldValue value;
    for (; cursor->OnRow(); cursor->Next()) ++read;
    EXPECT_EQ(read, 512);
    EXPECT_THROW(cursor->Read(0, &value), EngineException);  // past the last row
    cursor->First();
    ASSERT_TRUE(cursor->OnRow());
    cursor->Read(0, &value);
    EXPECT_EQ(value.ToString(), first);
}

uint32_t Get32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

uint16_t Get16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void Put16(std::string* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
}

// Where a Jet 4 data page keeps its row offset table.
constexpr size_t kJet4RowCount = 12;
constexpr size_t kJet4RowTable = 14;

// The first data page (not a long-value page) whose owner is the table
// definition on page definition; 0 when there is none.
size_t FirstDataPageOf(const std::string& bytes, size_t pageSize, size_t definition) {
    for (size_t page = 1; page < bytes.size() / pageSize; ++page) {
        const size_t at = page * pageSize;
        if (bytes[at] == 1 && Get32(bytes, at + 4) == definition) return page;
    }
    return 0;
}

// The table definition page that holds the column names names (as stored:
// length, then the name's bytes); 0 when none does.
size_t DefinitionHolding(const std::string& bytes, size_t pageSize, const std::string& names) {
    const size_t found = bytes.find(names);
    if (found == std::string::npos || bytes[found / pageSize * pageSize] != 2) return 0;
    return found / pageSize;
}

// The data page of delTestV2000.mdb's Table (fields a and b).
size_t TableDataPage(const std::string& bytes) {
    return FirstDataPageOf(bytes, 4096,
                           DefinitionHolding(bytes, 4096, std::string("\x02\0a\0\x02\0b\0", 8)));
}

std::string ReadCorpus(const std::string& file) {
    std::ifstream in(CorpusPath(file), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Faults of other kinds than the damaged files', made in copies of corpus
// files: each is refused as damage where the reader meets it, by the open
// or by the walk of the table.
TEST(JetCorpus, FaultsMadeInCopiesAreRefusedAsDamage) {
    REQUIRE_JET_DATA();
    struct Case {
        const char* name;
        const char* file;
        const char* table;
        size_t pageSize;
        // Changes the file; false when the thing to change was not found.
        bool (*change)(std::string* bytes, size_t pageSize);
        const char* says;
    };
    const Case cases[] = {
        {"a table definition whose pages loop", "testV1997.mdb", "Table2", 2048,
         [](std::string* bytes, size_t pageSize) {
             for (size_t page = 1; page < bytes->size() / pageSize; ++page) {
                 const size_t at = page * pageSize;
                 const uint32_t next = Get32(*bytes, at + 4);
                 if ((*bytes)[at] != 2 || next == 0 || next * pageSize >= bytes->size()) continue;
                 Put32(bytes, next * pageSize + 4, static_cast<uint32_t>(page));
                 return true;
             }
             return false;
         },
         "loop back"},
        {"an overflow row that points past the end", "overflowTestV2003.mdb", "Table1", 4096,
         [](std::string* bytes, size_t pageSize) {
             for (size_t page = 1; page < bytes->size() / pageSize; ++page) {
                 const size_t at = page * pageSize;
                 if ((*bytes)[at] != 1 || bytes->compare(at + 4, 4, "LVAL") == 0) continue;
                 const size_t rows = static_cast<unsigned char>((*bytes)[at + 12]);
                 for (size_t row = 0; row < rows; ++row) {
                     const uint32_t entry = Get32(*bytes, at + 14 + 2 * row) & 0xFFFF;
                     if ((entry & 0xC000) != 0x4000) continue;
                     Put32(bytes, at + (entry & 0x1FFF), 0xFFFFFF00);
                     return true;
                 }
             }
             return false;
         },
         "past the end of the file"},
        // Pages a table's map marks that hold no rows of it are skipped; but
        // a page of no known type, or a data page naming no table as its
        // owner, is damage, not a page to skip with its rows.
        {"a data page of an unknown type", "delTestV2000.mdb", "Table", 4096,
         [](std::string* bytes, size_t pageSize) {
             const size_t page = TableDataPage(*bytes);
             (*bytes)[page * pageSize] = 0x41;
             return page != 0;
         },
         "unknown type 65"},
        {"a data page whose type is cleared", "delTestV2000.mdb", "Table", 4096,
         [](std::string* bytes, size_t pageSize) {
             const size_t page = TableDataPage(*bytes);
             (*bytes)[page * pageSize] = 0;
             return page != 0;
         },
         "unknown type 0"},
        {"a data page whose owner is no table", "delTestV2000.mdb", "Table", 4096,
         [](std::string* bytes, size_t pageSize) {
             const size_t page = TableDataPage(*bytes);
             Put32(bytes, page * pageSize + 4, static_cast<uint32_t>(page));
             return page != 0;
         },
         "which is no table definition"},
        {"the catalog's data page of an unknown type", "delTestV2000.mdb", "Table", 4096,
         [](std::string* bytes, size_t pageSize) {
             const size_t page = FirstDataPageOf(*bytes, pageSize, 2);
             (*bytes)[page * pageSize] = 0x41;
             return page != 0;
         },
         "unknown type 65"},
        {"the catalog's own row deleted", "delTestV2000.mdb", "Table", 4096,
         [](std::string* bytes, size_t pageSize) {
             const size_t page = FirstDataPageOf(*bytes, pageSize, 2);
             const size_t at = page * pageSize;
             const size_t name = bytes->find(Utf16("MSysObjects"), at);
             if (page == 0 || name == std::string::npos || name >= at + pageSize) return false;
             const size_t rows = Get16(*bytes, at + kJet4RowCount);
             size_t end = pageSize;
             for (size_t row = 0; row < rows; ++row) {
                 const size_t entry = at + kJet4RowTable + 2 * row;
                 const size_t start = Get16(*bytes, entry) & 0x1FFF;
                 if (name - at >= start && name - at < end) {
                     Put16(bytes, entry, static_cast<uint16_t>(Get16(*bytes, entry) | 0xC000));
                     return true;
                 }
                 end = start;
             }
             return false;
         },
         "the catalog does not list itself"},
        {"encoded pages read with the wrong key", "db-enc.mdb", "Table1", 4096,
         [](std::string* bytes, size_t) {
             (*bytes)[0x3E] = static_cast<char>((*bytes)[0x3E] ^ 0x01);
             return true;
         },
         "not a table definition"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = ReadCorpus(c.file);
        ASSERT_TRUE(c.change(&bytes, c.pageSize));
        const std::string path = folder.Join("changed.mdb");
        WriteFile(path, bytes);
        try {
            Database database;
            database.Open(path.c_str());
            Recordset recordset(&database);
            recordset.Open(engine::kOpenSnapshot, c.table);
            for (; !recordset.IsEOF(); recordset.MoveNext()) {
                for (int i = 0; i < recordset.GetFieldCount(); ++i)
                    (void)recordset.GetFieldValue(i);
            }
            ADD_FAILURE() << "read to the end";
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), 11) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

// Rows are read a page at a time, but damage is met where it lies, as a row
// at a time would meet it: a damaged row's page gives the rows before it and
// refuses the move onto it; a damaged value refuses its own read alone. The
// table of delTestV2000 holds rows 0 (z, y) and 2 (v, u) on one page, row 1
// deleted; each row holds two UCS-2 texts.
TEST(JetCorpus, DamageInAPageIsMetAtItsRowAndItsValue) {
    REQUIRE_JET_DATA();
    std::string bytes = ReadCorpus("delTestV2000.mdb");
    const size_t page = TableDataPage(bytes);
    ASSERT_NE(page, 0u);
    ASSERT_EQ(Get16(bytes, page * 4096 + kJet4RowCount), 3u);
    const size_t row0 = page * 4096 + (Get16(bytes, page * 4096 + kJet4RowTable) & 0x1FFF);
    const std::string expectCode = "code 11: ";
    const auto read = [](Recordset& recordset, int field) {
        try {
            return recordset.GetFieldValue(field).AsBytes();
        } catch (const EngineException& error) {
            return "code " + std::to_string(error.engineCode()) + ": " + error.what();
        }
    };
    TempFolder folder;
    const std::string path = folder.Join("changed.mdb");
    {
        SCOPED_TRACE("the second text of row 0 made one byte long");
        std::string changed = bytes;
        ASSERT_EQ(changed[row0 + 6], 6);  // the end of the row's variable data
        changed[row0 + 6] = 5;
        WriteFile(path, changed);
        Database database;
        database.Open(path.c_str());
        Recordset recordset(&database);
        recordset.Open(engine::kOpenSnapshot, "Table");
        EXPECT_EQ(read(recordset, 0), "z");
        const std::string refused = read(recordset, 1);
        EXPECT_EQ(refused.rfind(expectCode, 0), 0u) << refused;
        EXPECT_NE(refused.find("page " + std::to_string(page) + ": a text value has an odd"),
                  std::string::npos)
            << refused;
        recordset.MoveNext();
        ASSERT_FALSE(recordset.IsEOF());
        EXPECT_EQ(read(recordset, 0), "v");
        EXPECT_EQ(read(recordset, 1), "u");
    }
    {
        SCOPED_TRACE("row 2 placed inside the row offset table");
        std::string changed = bytes;
        Put16(&changed, page * 4096 + kJet4RowTable + 4, 1);
        WriteFile(path, changed);
        Database database;
        database.Open(path.c_str());
        Recordset recordset(&database);
        recordset.Open(engine::kOpenSnapshot, "Table");
        EXPECT_EQ(read(recordset, 0), "z");
        EXPECT_EQ(read(recordset, 1), "y");
        try {
            recordset.MoveNext();
            ADD_FAILURE() << "moved onto the damaged row";
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), 11) << error.what();
            EXPECT_NE(std::string(error.what()).find("row 2 lies outside its page"),
                      std::string::npos)
                << error.what();
        }
    }
}

// A memo stored with no bytes at all (not even a long-value header) is an
// empty value, present and not NULL: the only row of fixedNumericTestV2003's
// table test, whose memo col1 is its only variable field, with the end of
// that field's bytes moved onto their start.
TEST(JetCorpus, ALongValueOfNoBytesIsEmpty) {
    REQUIRE_JET_DATA();
    std::string bytes = ReadCorpus("fixedNumericTestV2003.mdb");
    const std::string length(std::string("\x08\0", 2));  // of a 4-letter name in UTF-16
    const size_t definition =
        DefinitionHolding(bytes, 4096, length + Utf16("col6") + length + Utf16("col7"));
    const size_t page = FirstDataPageOf(bytes, 4096, definition);
    ASSERT_NE(page, 0u);
    const size_t end = (page + 1) * 4096;
    ASSERT_EQ(Get16(bytes, page * 4096 + kJet4RowCount), 1);
    // Backwards from the row's end: the null mask (one byte for 7 fields),
    // the count of variable fields (1), the field's start, the data's end.
    ASSERT_EQ(Get16(bytes, end - 3), 1);
    ASSERT_GT(Get16(bytes, end - 7), Get16(bytes, end - 5));
    Put16(&bytes, end - 7, Get16(bytes, end - 5));
    TempFolder folder;
    const std::string path = folder.Join("empty-memo.mdb");
    WriteFile(path, bytes);
    Database database;
    database.Open(path.c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "test");
    ASSERT_FALSE(recordset.IsEOF());
    const FieldValue memo = recordset.GetFieldValue("col1");
    EXPECT_FALSE(memo.IsNull());
    EXPECT_EQ(memo.AsBytes(), "");
    EXPECT_EQ(recordset.GetFieldValue("col7").ToString(), "1");
}

// The column descriptor (25 bytes) of field `field` of the Jet 4 table whose
// definition on its first page holds names; npos when there is none.
size_t Jet4Descriptor(const std::string& bytes, const std::string& names, size_t field) {
    const size_t page = DefinitionHolding(bytes, 4096, names);
    if (page == 0) return std::string::npos;
    const size_t at = page * 4096;
    return at + 63 + 12 * Get32(bytes, at + 51) + 25 * field;
}

// Calculated fields (files of the 2010 format on) keep their result wrapped
// in the variable area (16 bytes, the result's length, the result, 3
// bytes): AllTypes of genTypesV2000.mdb, labelled as of that format, with
// its Text field txt marked calculated and each of its 44-byte values (FF FE
// and 42 characters) wrapped in place around a 21-byte result, reads the
// results; a calculated Double field, whose results may be of another type
// that only the table's properties name, is refused by name. In a Jet 4
// file the mark means nothing: the values read as they are stored.
TEST(JetCorpus, CalculatedFieldsReadTheirResultOrAreRefusedByName) {
    REQUIRE_JET_DATA();
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    const std::string original = ReadCorpus("genTypesV2000.mdb");
    const std::string names =
        std::string("\x06\0", 2) + Utf16("txt") + std::string("\x08\0", 2) + Utf16("txtu");
    const size_t txt = Jet4Descriptor(original, names, 10);
    const size_t dbl = Jet4Descriptor(original, names, 7);
    ASSERT_NE(txt, std::string::npos);
    ASSERT_EQ(original[txt], '\x0a');
    ASSERT_EQ(original[dbl], '\x07');
    const std::string stored = "\xff\xfequote \" comma , newline \n tab \t back \\ end";
    ASSERT_EQ(stored.size(), 44u);
    const std::string result =
        "\xff\xfe"
        "calculated, wrapped";
    std::string wrapped = std::string(16, '\0') + std::string("\x15\0\0\0", 4) + result;
    wrapped += std::string(3, '\0');
    ASSERT_EQ(wrapped.size(), stored.size());

    constexpr size_t kVersion = 0x14;
    ASSERT_EQ(original[kVersion], 1);  // Jet 4
    std::string bytes = original;
    bytes[txt + 16] = static_cast<char>(bytes[txt + 16] | 0xC0);
    TempFolder folder;
    const std::string path = folder.Join("calculated.mdb");
    WriteFile(path, bytes);
    {
        Database database;
        database.Open(path.c_str());
        EXPECT_EQ(CompareTable(database, "genTypesV2000.mdb", {"AllTypes", 63, "AllTypes"}, host),
                  "");
    }

    bytes[kVersion] = 3;  // the 2010 format
    size_t rewrapped = 0;
    for (size_t at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at)) {
        bytes.replace(at, stored.size(), wrapped);
        ++rewrapped;
    }
    WriteFile(path, bytes);
    {
        Database database;
        database.Open(path.c_str());
        Recordset recordset(&database);
        recordset.Open(engine::kOpenSnapshot, "AllTypes");
        FieldInfo info;
        recordset.GetFieldInfo(10, &info);
        EXPECT_EQ(info.type, engine::kTypeText);
        const Lines rows =
            ReadTsv(JetData() / "expected" / "genTypesV2000.mdb" / "AllTypes.rows.tsv", false);
        size_t row = 0;
        size_t read = 0;
        for (; !recordset.IsEOF() && row < rows.size(); recordset.MoveNext(), ++row) {
            if (Unescaped(rows[row][10]) != stored.substr(2)) continue;
            EXPECT_EQ(recordset.GetFieldValue("txt").AsBytes(), "calculated, wrapped");
            EXPECT_EQ(recordset.GetFieldValue("txtu").AsBytes(),
                      host.Text(Unescaped(rows[row][11])));
            ++read;
        }
        EXPECT_EQ(read, rewrapped);
        EXPECT_GT(read, 0u);
    }

    bytes = original;
    bytes[kVersion] = 3;
    bytes[dbl + 16] = static_cast<char>(bytes[dbl + 16] | 0xC0);
    WriteFile(path, bytes);
    Database database;
    database.Open(path.c_str());
    Recordset recordset(&database);
    try {
        recordset.Open(engine::kOpenSnapshot, "AllTypes");
        ADD_FAILURE() << "opened";
    } catch (const EngineException& error) {
        EXPECT_NE(std::string(error.what()).find("field \"dbl\" is calculated"), std::string::npos)
            << error.what();
    }
}

// A Jet 4 text that begins FF FE is compressed Unicode, also in a field
// stored without compression: the two bytes mark the value, as the format
// has no other sign. AllTypes of genTypesV2000.mdb, whose txtu field is not
// compressed, with the first character of its UCS-2 values "plain ascii"
// changed to FF FE: read as UCS-2 they would be U+FEFF and "lain ascii";
// read by the mark, "l" in one byte, a 0 that switches to two bytes a
// character, and "ain ascii".
TEST(JetCorpus, TextBeginningFFFEIsCompressedInAnyField) {
    REQUIRE_JET_DATA();
    std::string bytes = ReadCorpus("genTypesV2000.mdb");
    const std::string names =
        std::string("\x06\0", 2) + Utf16("txt") + std::string("\x08\0", 2) + Utf16("txtu");
    const size_t txtu = Jet4Descriptor(bytes, names, 11);
    ASSERT_NE(txtu, std::string::npos);
    ASSERT_EQ(bytes[txtu + 16] & 0x01, 0);  // not compressed
    const std::string stored = Utf16("plain ascii");
    size_t changed = 0;
    for (size_t at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at)) {
        bytes.replace(at, 2, "\xff\xfe");
        ++changed;
    }
    ASSERT_GT(changed, 0u);
    TempFolder folder;
    const std::string path = folder.Join("marked.mdb");
    WriteFile(path, bytes);
    Database database;
    database.Open(path.c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "AllTypes");
    const Lines rows =
        ReadTsv(JetData() / "expected" / "genTypesV2000.mdb" / "AllTypes.rows.tsv", false);
    size_t read = 0;
    for (size_t row = 0; !recordset.IsEOF() && row < rows.size(); recordset.MoveNext(), ++row) {
        if (rows[row][11] != "plain ascii") continue;
        EXPECT_EQ(recordset.GetFieldValue("txtu").AsBytes(), "lain ascii");
        ++read;
    }
    EXPECT_EQ(read, changed);
}

// A Jet 3 row in the layout of its format: the column count, then the
// values of variable fields (index = field number, no fixed fields), their
// one-byte offsets (each 256-byte boundary the data passes takes a jump
// byte, the index of the first offset at or past it; a boundary the data
// never reaches gets a dummy, here the index of the data's end), the count
// of values, and the null mask.
std::string Jet3Row(const std::vector<const char*>& values, size_t columns) {
    std::string data(1, static_cast<char>(columns));
    std::vector<size_t> offsets;
    for (const char* value : values) {
        offsets.push_back(data.size());
        if (value != nullptr) data += value;
    }
    offsets.push_back(data.size());
    const size_t mask = (columns + 7) / 8;
    size_t jumps = 0;
    while ((data.size() + offsets.size() + jumps + 1 + mask - 1) / 256 != jumps) ++jumps;
    std::string row = data + std::string(offsets.size() + jumps + 1 + mask, '\0');
    const size_t count = row.size() - mask - 1;
    row[count] = static_cast<char>(values.size());
    for (size_t m = 0; m < jumps; ++m) {
        size_t first = offsets.size() - 1;
        for (size_t k = offsets.size(); k > 0; --k) {
            if (offsets[k - 1] >= 256 * (m + 1)) first = k - 1;
        }
        row[count - 1 - m] = static_cast<char>(first);
    }
    for (size_t k = 0; k < offsets.size(); ++k) {
        row[count - jumps - 1 - k] = static_cast<char>(offsets[k] & 0xFF);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != nullptr) row[row.size() - mask + i / 8] |= static_cast<char>(1 << (i % 8));
    }
    return row;
}

// Jet 3 rows longer than 256 bytes reach their values through the jump
// table: Table2 of testV1997.mdb (89 Text fields, no rows) given a data page
// of rows whose data passes one and two boundaries, ends before its only
// boundary (a dummy jump byte) and is 256 and 512 bytes long.
TEST(JetCorpus, Jet3RowsPastTheirFirst256BytesReadThroughTheirJumpTable) {
    REQUIRE_JET_DATA();
    constexpr size_t kPageSize = 2048;
    constexpr size_t kColumns = 89;
    std::string bytes = ReadCorpus("testV1997.mdb");
    const std::string length(1, '\x07');  // of the names, as a byte
    const size_t definition =
        DefinitionHolding(bytes, kPageSize, length + "column1" + length + "column2");
    ASSERT_NE(definition, 0u);
    std::vector<std::vector<const char*>> rows;
    rows.emplace_back(kColumns, "1234567");  // 624 bytes of data: two jumps
    rows.emplace_back(kColumns, nullptr);    // 155 bytes of data in 259: a dummy jump
    for (size_t i = 0; i < 77; ++i) rows.back()[i] = "zz";
    rows.emplace_back(kColumns, nullptr);  // 256 bytes, no jump table
    for (size_t i = 0; i < 76; ++i) rows.back()[i] = i % 2 != 0 ? "" : "abcd";
    rows.emplace_back(kColumns, "");  // 512 bytes, one jump
    const std::string forty(40, 'x');
    const std::string last(87, 'y');
    for (size_t i = 0; i < 8; ++i) rows.back()[i * 10] = forty.c_str();
    rows.back()[88] = last.c_str();

    // One new data page of the table, at the end of the file, holding the
    // rows from its end backwards; the table's inline map marks that page.
    const size_t newPage = bytes.size() / kPageSize;
    std::string page(kPageSize, '\0');
    page[0] = page[1] = 1;
    Put32(&page, 4, static_cast<uint32_t>(definition));
    Put16(&page, 8, static_cast<uint16_t>(rows.size()));
    size_t end = kPageSize;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string row = Jet3Row(rows[i], kColumns);
        ASSERT_EQ(row.size(), (std::vector<size_t>{729, 259, 256, 512}[i]));
        end -= row.size();
        page.replace(end, row.size(), row);
        Put16(&page, 10 + 2 * i, static_cast<uint16_t>(end));
    }
    bytes += page;
    const uint32_t map = Get32(bytes, definition * kPageSize + 35);
    const size_t mapPage = (map >> 8) * kPageSize;
    const size_t mapRow = mapPage + (Get16(bytes, mapPage + 10 + 2 * (map & 0xFF)) & 0x1FFF);
    ASSERT_EQ(bytes[mapRow], 0);  // inline: a start page, then a bit per page
    Put32(&bytes, mapRow + 1, static_cast<uint32_t>(newPage));
    bytes[mapRow + 5] = 1;

    TempFolder folder;
    const std::string path = folder.Join("jumps.mdb");
    WriteFile(path, bytes);
    Database database;
    database.Open(path.c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "Table2");
    FieldValue value;
    size_t row = 0;
    for (; !recordset.IsEOF() && row < rows.size(); recordset.MoveNext(), ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        for (size_t i = 0; i < kColumns; ++i) {
            recordset.GetFieldValue(static_cast<int>(i), &value);
            const char* want = rows[row][i];
            EXPECT_EQ(value.IsNull(), want == nullptr) << "field " << i;
            if (want != nullptr) {
                EXPECT_EQ(value.AsBytes(), want) << "field " << i;
            }
        }
    }
    EXPECT_EQ(row, rows.size());
    EXPECT_TRUE(recordset.IsEOF());
}

// Jet 3 text is read in the code page the header names: charsetGBK.mdb holds
// GBK bytes under a 1252 label; labelled 936 (the masked field changed by
// the difference) the same bytes read as Chinese: two characters where the
// 1252 label reads four, so they differ in an ANSI code page without them too
// ("GBK??" in 1252).
TEST(JetCorpus, Jet3TextFollowsTheHeadersCodePage) {
    REQUIRE_JET_DATA();
    HostTextScope host;
    if (!host.ok()) GTEST_SKIP() << "no UTF-8 locale to hand text over in";
    std::string bytes = ReadCorpus("charsetGBK.mdb");
    const int from = 1252;
    const int to = 936;
    bytes[0x3C] = static_cast<char>(bytes[0x3C] ^ ((from ^ to) & 0xFF));
    bytes[0x3D] = static_cast<char>(bytes[0x3D] ^ ((from ^ to) >> 8));
    TempFolder folder;
    const std::string path = folder.Join("gbk.mdb");
    WriteFile(path, bytes);
    for (const auto& [file, want] :
         {std::pair<std::string, std::string>{CorpusPath("charsetGBK.mdb"),
                                              "GBK\xc2\xb1\xc3\xa0\xc3\x82\xc3\xab"},
          std::pair<std::string, std::string>{path, "GBK\xe7\xbc\x96\xe7\xa0\x81"}}) {
        SCOPED_TRACE(file);
        Database database;
        database.Open(file.c_str());
        Recordset recordset(&database);
        recordset.Open(engine::kOpenSnapshot, "table1");
        ASSERT_FALSE(recordset.IsEOF());
        EXPECT_EQ(recordset.GetFieldValue("field1").AsBytes(), host.Text(want));
    }
}

// A table with a field of a type this reader does not read is refused with
// a clear message, while the file and its other tables open: Table1 of the
// later format's test file, its first field's type changed.
TEST(JetCorpus, FieldTypesNotReadRefuseTheirTable) {
    REQUIRE_JET_DATA();
    const std::string original = ReadCorpus("testV2007.accdb");
    // Table1's field names A, B, C stand in its definition as a 2-byte length
    // and UTF-16; its field descriptors (25 bytes each) follow the index
    // blocks (12 bytes each) from byte 63 of that page.
    const size_t names = original.find(std::string("\x02\0A\0\x02\0B\0\x02\0C\0", 12));
    ASSERT_NE(names, std::string::npos);
    const size_t page = names / 4096 * 4096;
    ASSERT_EQ(original[page], '\x02');
    const auto indexes = static_cast<unsigned char>(original[page + 51]);
    const size_t firstType = page + 63 + 12 * indexes;
    ASSERT_EQ(original[firstType], '\x0a');  // A is Text

    struct Case {
        char type;
        const char* says;
    };
    const Case cases[] = {
        {'\x12', "an attachment or multi-valued field"},
        {'\x14', "an extended date/time"},
        {'\x11', "an unknown type"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string bytes = original;
        bytes[firstType] = c.type;
        const std::string path = folder.Join("changed.accdb");
        WriteFile(path, bytes);
        Database database;
        database.Open(path.c_str());
        Recordset recordset(&database);
        try {
            recordset.Open(engine::kOpenSnapshot, "Table1");
            ADD_FAILURE() << "opened";
        } catch (const EngineException& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("field \"A\" is ") + c.says),
                      std::string::npos)
                << error.what();
        }
        Recordset other(&database);
        other.Open(engine::kOpenSnapshot, "Table2");
        EXPECT_TRUE(other.IsOpen());
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
