// QDDatabase and QDDatabaseSnp: the registry values read at construction,
// the result codes and states of create, open and close.
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "platform/env.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

// RegistryEnv finds a key by its exact text, so both constants must match what the library asks
// for, byte for byte. This key holds InstallPath.
constexpr char kVersionKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";
// Holds ProjectDataBaseName, which ends up in databaseName.
constexpr char kDatabaseKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\ProjectDatabase";

// A registry key whose values are the bytes a read stores, terminator
// included or not; a read fails when they do not fit.
class FakeKey : public platform::RegistryKey {
public:
    explicit FakeKey(std::map<std::string, std::string> values) : values_(std::move(values)) {}

    // On entry size is the room in buffer, on success the number of bytes stored. A failed read
    // changes neither.
    bool QueryValue(std::string_view name, char* buffer, uint32_t* size) override {
        auto found = values_.find(std::string(name));
        // A value exactly as long as the buffer still fits, so a 256-byte value can fill a
        // 256-byte buffer with no room left for a terminator.
        if (found == values_.end() || found->second.size() > *size) return false;
        // Copies by length, not as C text, so a missing terminator or bytes behind an inner one
        // reach the reader unchanged.
        std::memcpy(buffer, found->second.data(), found->second.size());
        *size = static_cast<uint32_t>(found->second.size());
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// The default environment with a registry of the test's own.
class RegistryEnv : public testing::ForwardingEnv {
public:
    using Keys = std::map<std::string, std::map<std::string, std::string>>;
    explicit RegistryEnv(Keys keys) : keys_(std::move(keys)) {}

    // The key handed out owns a copy of its values. An unknown key returns false and leaves out as
    // it was.
    bool OpenRegistryKey(std::string_view key,
                         std::unique_ptr<platform::RegistryKey>* out) override {
        auto found = keys_.find(std::string(key));
        if (found == keys_.end()) return false;
        *out = std::make_unique<FakeKey>(found->second);
        return true;
    }

private:
    Keys keys_;
};

// Adds a real null byte that counts in size(): "ab" becomes 3 bytes.
std::string Terminated(const std::string& text) { return text + '\0'; }

// The constructor does the reading, so each row needs only an environment and a new object. A
// failed read is not reported; it shows as an empty string.
TEST(DatabaseRegistry, ReadsTheFolderAndNameOrLeavesThemEmpty) {
    // With its terminator this makes 256 bytes, the longest value the cases accept.
    const std::string longest(255, 'a');
    struct Case {
        const char* name;
        RegistryEnv::Keys keys;
        std::string wantDllPath;
        std::string wantName;
    };
    // "ProjectDataBase\\" is appended to the install path with no separator put between, so a path
    // without a trailing one runs into it. An empty install path still gets the suffix, but a
    // missing one gives an empty folder. Size alone does not decide: 256 bytes are taken when the
    // last is the terminator and dropped when it is not, though a short value may lack one. The
    // explicit length 10 keeps "junk" behind the null byte in the value.
    const Case cases[] = {
        {"both values",
         {{kVersionKey, {{"InstallPath", Terminated("C:\\Product\\")}}},
          {kDatabaseKey, {{"ProjectDataBaseName", Terminated("ProjectDB.mdb")}}}},
         "C:\\Product\\ProjectDataBase\\",
         "ProjectDB.mdb"},
        {"no keys", {}, "", ""},
        {"keys without the values", {{kVersionKey, {}}, {kDatabaseKey, {}}}, "", ""},
        {"255 bytes fit",
         {{kVersionKey, {{"InstallPath", Terminated(longest)}}},
          {kDatabaseKey, {{"ProjectDataBaseName", Terminated(longest)}}}},
         longest + "ProjectDataBase\\",
         longest},
        {"256 bytes do not",
         {{kVersionKey, {{"InstallPath", Terminated(longest + "b")}}},
          {kDatabaseKey, {{"ProjectDataBaseName", Terminated(longest + "b")}}}},
         "",
         ""},
        {"256 bytes without terminator",
         {{kVersionKey, {{"InstallPath", longest + "b"}}},
          {kDatabaseKey, {{"ProjectDataBaseName", longest + "b"}}}},
         "",
         ""},
        {"stored without terminator",
         {{kVersionKey, {{"InstallPath", "/opt/q/"}}}},
         "/opt/q/ProjectDataBase\\",
         ""},
        {"text ends at its terminator",
         {{kDatabaseKey, {{"ProjectDataBaseName", std::string("a.mdb\0junk", 10)}}}},
         "",
         "a.mdb"},
        {"empty install path",
         {{kVersionKey, {{"InstallPath", Terminated("")}}}},
         "ProjectDataBase\\",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryEnv env(c.keys);
        QDDatabase database(env);
        EXPECT_EQ(database.GetDllPath(), c.wantDllPath);
        EXPECT_EQ(database.databaseName, c.wantName);
        EXPECT_EQ(database.GetDatabase(), nullptr);
        EXPECT_EQ(database.GetWorkspace(), nullptr);
        // Closing without a connection is no error.
        EXPECT_EQ(database.CloseDatabase(), DBERR_NONE);

        QDDatabase copy(database);  // memberwise: strings and null pointers
        EXPECT_EQ(copy.dllPath, c.wantDllPath);
        // Default-constructed first, so the assignment has to replace what that constructor set.
        QDDatabase assigned;
        assigned = database;
        EXPECT_EQ(assigned.databaseName, c.wantName);
    }
}

// Each test gets a new fixture, and so a folder of its own.
class Connection : public ::testing::Test {
protected:
    // Without a connection: both pointers null.
    static bool Unconnected(const QDDatabase& database) {
        return database.GetDatabase() == nullptr && database.GetWorkspace() == nullptr;
    }

    // Must stay declared before path_, which is built from it; members are initialised in the
    // order of declaration.
    TempFolder folder_;
    // Only a path: no file is there until a test makes one.
    std::string path_ = folder_.Join("ProjectDB.mdb");
};

TEST_F(Connection, CreateKeepsTheConnectionAndRefusesASecond) {
    QDDatabase database;
    ASSERT_EQ(database.CreateDatabase(path_.c_str(), nullptr), DBERR_NONE);
    // Kept to show that the refused calls below neither replace nor close the first connection.
    engine::Database* first = database.GetDatabase();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(database.GetWorkspace()->IsOpen());

    EXPECT_EQ(database.CreateDatabase(folder_.Join("other.mdb").c_str(), nullptr),
              DBERR_DB_ALREADY_OPEN);
    EXPECT_EQ(database.OpenDatabase(path_.c_str(), nullptr), DBERR_DB_ALREADY_OPEN);
    EXPECT_EQ(database.GetDatabase(), first);
    EXPECT_TRUE(first->IsOpen());
    // The refusal comes before the new file is made.
    EXPECT_FALSE(PathExists(folder_.Join("other.mdb")));

    EXPECT_EQ(database.CloseDatabase(), DBERR_NONE);
    EXPECT_TRUE(Unconnected(database));
    // A second close finds nothing to do and succeeds again.
    EXPECT_EQ(database.CloseDatabase(), DBERR_NONE);
}

// A failed create must leave the file's bytes alone and the object without a connection, so that
// the same object can then open the file.
TEST_F(Connection, CreateOverAnExistingFileFailsThenOpenIsAccepted) {
    MakeDatabase(path_, "CREATE TABLE t (id LONG)");
    const std::string before = ReadFile(path_);
    QDDatabase database;
    EXPECT_EQ(database.CreateDatabase(path_.c_str(), nullptr), DBERR_DB_OPEN);
    EXPECT_TRUE(Unconnected(database));
    EXPECT_EQ(ReadFile(path_), before);
    EXPECT_EQ(database.OpenDatabase(path_.c_str(), nullptr), DBERR_NONE);
    EXPECT_TRUE(database.GetDatabase()->IsOpen());
}

TEST_F(Connection, OpenFailsOnWhatIsNoUsableDatabase) {
    // 500 rows of 200 characters make at least 100,000 bytes, so cutting the file to a third loses
    // real content while its header stays whole.
    MakeDatabase(path_,
                 "CREATE TABLE t (id LONG, name TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                 " WHERE i < 500) INSERT INTO t SELECT i, printf('%0200d', i) FROM n");
    const std::string good = ReadFile(path_);
    struct Case {
        const char* name;
        bool write;  // false: no file at all
        std::string bytes;
    };
    // Each row becomes a file named after it; only "missing" writes none.
    const Case cases[] = {
        {"missing", false, ""},
        {"not a database", true, "PLC project notes\n"},
        {"truncated", true, good.substr(0, good.size() / 3)},
        {"Jet", true, JetFileBytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder_.Join(std::string(c.name) + ".mdb");
        if (c.write) WriteFile(path, c.bytes);
        QDDatabase database;
        EXPECT_EQ(database.OpenDatabase(path.c_str(), nullptr), DBERR_DB_OPEN);
        EXPECT_TRUE(Unconnected(database));
        // The same object opens the good database right after the failure, so a failed open leaves
        // nothing behind that blocks the next one.
        EXPECT_EQ(database.OpenDatabase(path_.c_str(), nullptr), DBERR_NONE);
    }
    QDDatabase database;
    // A null path and a folder give the same code as a bad file.
    EXPECT_EQ(database.OpenDatabase(nullptr, nullptr), DBERR_DB_OPEN);
    EXPECT_EQ(database.OpenDatabase(folder_.path().c_str(), nullptr), DBERR_DB_OPEN);
    EXPECT_TRUE(Unconnected(database));
}

// A Jet file is read through the Env the connection was made with, so that
// tests can fail its reads.
TEST_F(Connection, JetFilesAreReadThroughTheConnectionsEnv) {
    // Notes each path opened for reading, then passes the call on, so the real file is still read.
    class SeeingEnv final : public ForwardingEnv {
    public:
        platform::Status OpenForReading(std::string_view path,
                                        std::unique_ptr<platform::File>* file) override {
            opened.emplace_back(path);
            return ForwardingEnv::OpenForReading(path, file);
        }
        std::vector<std::string> opened;
    };
    const std::string path = folder_.Join("Jet.mdb");
    WriteFile(path, JetFileBytes());  // a header and nothing behind it
    SeeingEnv env;
    QDDatabase database(env);
    EXPECT_EQ(database.OpenDatabase(path.c_str(), nullptr), DBERR_DB_OPEN);
    // Equality with a one-element list demands that the file is opened once through this Env,
    // under the path as given.
    EXPECT_EQ(env.opened, std::vector<std::string>{path});
}

// New databases have no password, so every password opens them; only a
// non-empty one goes into the connect string.
TEST_F(Connection, PasswordsReachTheConnectStringOnly) {
    {
        // The inner scope closes the creating connection before the cases open the file.
        QDDatabase creator;
        ASSERT_EQ(creator.CreateDatabase(path_.c_str(), "secret"), DBERR_NONE);
    }
    struct Case {
        const char* password;
        const char* connect;
    };
    // Null and empty both leave the connect string empty. "x" opens the file although it was
    // created with "secret".
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"secret", ";PWD=secret"}, {"x", ";PWD=x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        QDDatabase database;
        ASSERT_EQ(database.OpenDatabase(path_.c_str(), c.password), DBERR_NONE);
        EXPECT_EQ(database.GetDatabase()->GetConnect(), c.connect);
    }
}

TEST_F(Connection, EngineThatCannotStart) {
    // Made before the faults are switched on, because this helper uses the same engine.
    MakeDatabase(path_);
    ScopedEngineFaults faults(InitializationFails());
    QDDatabase database;
    // The same engine failure has two codes: DBERR_DB_ENGINE from open, and DBERR_DB_WORKSPACE
    // from create below, which also leaves no file.
    EXPECT_EQ(database.OpenDatabase(path_.c_str(), nullptr), DBERR_DB_ENGINE);
    EXPECT_TRUE(Unconnected(database));
    std::string fresh = folder_.Join("fresh.mdb");
    EXPECT_EQ(database.CreateDatabase(fresh.c_str(), nullptr), DBERR_DB_WORKSPACE);
    EXPECT_TRUE(Unconnected(database));
    EXPECT_FALSE(PathExists(fresh));
}

TEST_F(Connection, WorkspaceThatFailsToClose) {
    QDDatabase database;
    ASSERT_EQ(database.CreateDatabase(path_.c_str(), nullptr), DBERR_NONE);
    {
        // The block limits the fault to these calls; its end clears it for the open that follows.
        ScopedEngineFaults faults(WorkspaceCloseFails());
        // The code reports the failure, but the object drops its pointers anyway and can be used
        // again.
        EXPECT_EQ(database.CloseDatabase(), DBERR_DB_CLOSE);
        EXPECT_TRUE(Unconnected(database));  // released all the same

        // The inner guard's close fails into the outer one.
        EXPECT_EQ(database.CreateDatabase(path_.c_str(), nullptr), DBERR_DB_WORKSPACE);
        EXPECT_TRUE(Unconnected(database));
    }
    // With the fault gone, the same object opens the file created at the start.
    EXPECT_EQ(database.OpenDatabase(path_.c_str(), nullptr), DBERR_NONE);
}

TEST_F(Connection, PathsTakeEitherSeparator) {
    // The backslash must act as a separator on each platform and not become part of the file name,
    // which the check through Join shows.
    std::string libraryForm = folder_.path() + "\\sub.mdb";
    QDDatabase database;
    ASSERT_EQ(database.CreateDatabase(libraryForm.c_str(), nullptr), DBERR_NONE);
    EXPECT_TRUE(PathExists(folder_.Join("sub.mdb")));
}

TEST_F(Connection, DestroyingAConnectedObjectClosesEverything) {
    // Held by pointer so that reset() runs the destructor at a chosen point, before the folder is
    // checked.
    auto database = std::make_unique<QDDatabase>();
    ASSERT_EQ(database->CreateDatabase(path_.c_str(), nullptr), DBERR_NONE);
    // The write goes to the write-ahead log, which stays beside the database while the connection
    // is open.
    database->GetDatabase()->Execute("CREATE TABLE t (id LONG); INSERT INTO t VALUES (1)");
    EXPECT_TRUE(PathExists(path_ + "-wal"));
    database.reset();
    // The last connection is gone: its write-ahead log is folded back in.
    EXPECT_FALSE(PathExists(path_ + "-wal"));
    // With an empty registry there is no folder to put in front, so path_ is used as it stands.
    RegistryEnv noFolder({});
    auto snapshot = std::make_unique<QDDatabaseSnp>(noFolder);
    ASSERT_EQ(snapshot->Open(path_.c_str()), DBERR_NONE);
    snapshot.reset();
    EXPECT_FALSE(PathExists(path_ + "-wal"));
}

// Open puts the folder read from the registry in front of the name. A missing file fails without
// using up the object, which then opens the template.
TEST_F(Connection, SnapshotConnectionOpensInTheProjectDatabaseFolder) {
    MakeFolders(folder_.Join("ProjectDataBase"));
    MakeDatabase(folder_.Join("ProjectDataBase/Template.mdb"));
    // The install path needs its trailing separator, since the suffix is appended directly.
    RegistryEnv env({{kVersionKey, {{"InstallPath", Terminated(folder_.path() + Sep("/"))}}}});
    QDDatabaseSnp database(env);
    EXPECT_EQ(database.Open("Missing.mdb"), DBERR_DB_OPEN);
    EXPECT_EQ(database.Open("Template.mdb"), DBERR_NONE);
    EXPECT_EQ(database.GetDatabase()->GetName(), folder_.path() + Sep("/ProjectDataBase/Template.mdb"));
    EXPECT_EQ(database.Open("Template.mdb"), DBERR_DB_ALREADY_OPEN);

    // Without the install path the name is taken as it stands, relative to
    // the current folder.
    RegistryEnv empty({});
    QDDatabaseSnp bare(empty);
    EXPECT_EQ(bare.Open(folder_.Join("ProjectDataBase/Template.mdb").c_str()), DBERR_NONE);
    // The open connection is reported before the null name matters.
    EXPECT_EQ(bare.Open(nullptr), DBERR_DB_ALREADY_OPEN);
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // results are checked; the codes wait in variables until then.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    QDDatabaseSnp relative(empty);
    int32_t opened = relative.Open("ProjectDataBase\\Template.mdb");
    QDDatabaseSnp missing(empty);
    // Template.mdb lies in ProjectDataBase, not in the current folder, so this fails and shows
    // that no folder is added when the install path is missing.
    int32_t notThere = missing.Open("Template.mdb");
    std::filesystem::current_path(before);
    EXPECT_EQ(opened, DBERR_NONE);
    EXPECT_EQ(notThere, DBERR_DB_OPEN);
}

}  // namespace
}  // namespace qdprojectdb::testing
