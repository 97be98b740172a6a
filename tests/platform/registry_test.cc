#include "platform/registry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/env.h"
#include "platform/failure.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

namespace fs = std::filesystem;
using qdprojectdb::testing::ReadFile;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

constexpr char kProductKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

// Each test has its own registry file, not made yet, in a folder of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = temp_.Join("etc/qdprojectdb/HKLM.reg");
        fs::create_directories(fs::path(file_).parent_path());
        ASSERT_EQ(RegistryUseFile(file_), 0);
    }
    void TearDown() override { (void)RegistryUseFile(""); }

    // The value as a key opened now reads it; "<missing>" when it cannot.
    static std::string Query(std::string_view key, std::string_view name) {
        // Opens the key anew for every question, since an open key goes on answering from the file
        // as it was. A missing key gives "<no key>" and a missing value "<missing>", so a test can
        // tell which of the two failed.
        std::unique_ptr<RegistryKey> opened;
        if (!Env::Default().OpenRegistryKey(key, &opened)) return "<no key>";
        char buffer[256];
        uint32_t size = sizeof buffer;
        if (!opened->QueryValue(name, buffer, &size)) return "<missing>";
        // The size counts the terminating NUL, which is dropped here. A value too long for the 256
        // bytes would have come back as "<missing>".
        return std::string(buffer, size - 1);
    }
    // The names in the file's folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(file_).parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        // A folder is read in no particular order, so the names are sorted before tests compare
        // them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool KeyExists(std::string_view key) {
        std::unique_ptr<RegistryKey> opened;
        return Env::Default().OpenRegistryKey(key, &opened);
    }

    TempFolder temp_;
    std::string file_;
};

TEST_F(Registry, ValuesRoundTrip) {
    // The value ends in a backslash, which must come back as written and not act on the line's
    // end.
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/opt/quorvexlink\\"), 0);
    ASSERT_EQ(RegistrySetValue(kProductKey, "ProjectDataBaseName", "ProjectDB"), 0);
    // The same value name under another key must not touch the first one.
    ASSERT_EQ(RegistrySetValue("SOFTWARE\\Other", "InstallPath", "/elsewhere"), 0);
    EXPECT_EQ(RegistryFile(), file_);

    std::string value;
    ASSERT_EQ(RegistryGetValue(kProductKey, "InstallPath", &value), 0);
    EXPECT_EQ(value, "/opt/quorvexlink\\");
    EXPECT_EQ(Query(kProductKey, "ProjectDataBaseName"), "ProjectDB");
    EXPECT_EQ(Query("SOFTWARE\\Other", "InstallPath"), "/elsewhere");

    // Setting a value again replaces it and leaves its neighbour under the same key alone.
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/new/"), 0);
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "/new/");
    EXPECT_EQ(Query(kProductKey, "ProjectDataBaseName"), "ProjectDB");
}

TEST_F(Registry, QueryValueSizesAsTheRegistryDoes) {
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/opt/x/"), 0);  // 7 bytes + NUL
    std::unique_ptr<RegistryKey> key;
    ASSERT_TRUE(Env::Default().OpenRegistryKey(kProductKey, &key));

    // With no buffer the call succeeds and reports the room needed: 7 characters and the NUL make
    // 8.
    uint32_t size = 0;
    ASSERT_TRUE(key->QueryValue("InstallPath", nullptr, &size));  // size only
    EXPECT_EQ(size, 8u);

    char buffer[16];
    size = 8;  // exactly enough
    ASSERT_TRUE(key->QueryValue("InstallPath", buffer, &size));
    EXPECT_EQ(size, 8u);
    EXPECT_STREQ(buffer, "/opt/x/");

    // A buffer that is too small fails the call, but size still comes back as 8, so a caller can
    // allocate and ask again.
    size = 7;  // no room for the terminator
    EXPECT_FALSE(key->QueryValue("InstallPath", buffer, &size));
    EXPECT_EQ(size, 8u);

    // For a missing value there is no size to report, and the caller's 16 stays.
    size = sizeof buffer;
    EXPECT_FALSE(key->QueryValue("Missing", buffer, &size));
    EXPECT_EQ(size, sizeof buffer);
}

TEST_F(Registry, KeysAndNamesIgnoreCase) {
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    EXPECT_EQ(Query("software\\orvantec\\QUORVEXLINK\\currentversion", "INSTALLPATH"), "/a/");

    // A write in other case changes the one value and keeps the spelling.
    ASSERT_EQ(
        RegistrySetValue("Software\\Orvantec\\Quorvexlink\\CurrentVersion", "installpath", "/b/"),
        0);
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "/b/");
    // The whole text is compared: one key line and one value line, both in the spelling of the
    // first write, with the value of the second. A write that took the other case for a new key or
    // name would have added lines.
    EXPECT_EQ(ReadFile(file_), std::string("[") + kProductKey + "]\nInstallPath=/b/\n");
}

TEST_F(Registry, MissingFileIsAnEmptyRegistry) {
    // A failed read must leave the caller's string alone, which a preset text makes visible.
    std::string value = "untouched";
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_EQ(RegistryGetValue(kProductKey, "InstallPath", &value), 2);
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(RegistryDeleteValue(kProductKey, "InstallPath"), 2);
    EXPECT_EQ(RegistryDeleteKey(kProductKey), 2);
    EXPECT_FALSE(fs::exists(file_));  // nothing to delete writes nothing

    // The first write makes the file.
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    EXPECT_TRUE(fs::is_regular_file(file_));
}

// The library makes no folder for the file: a path whose folder is missing
// is refused when it is chosen, with the file in use kept, and a folder that
// goes away afterwards fails the changes with the same code.
TEST_F(Registry, NoFolderIsMadeForTheFile) {
    const std::string missing = temp_.Join("missing/deeper");
    const std::string inMissing = missing + Sep("/HKLM.reg");
    EXPECT_EQ(RegistryUseFile(inMissing), 3);
    EXPECT_EQ(LastFailureText(), missing + ": No such file or directory");
    EXPECT_EQ(QDRegistryUseFile(inMissing.c_str()), 3);
    WriteFile(temp_.Join("plain"), "a file");
    EXPECT_EQ(QDRegistryUseFile(temp_.Join("plain/HKLM.reg").c_str()), 3);
    EXPECT_EQ(LastFailureText(), temp_.Join("plain") + ": Not a directory");
    EXPECT_EQ(RegistryFile(), file_);
    EXPECT_FALSE(fs::exists(temp_.Join("missing")));

    const std::string folder = fs::path(file_).parent_path().string();
    fs::remove_all(folder);
    EXPECT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 3);
    EXPECT_EQ(QDRegistrySetValue(kProductKey, "InstallPath", "/a/"), 3);
    EXPECT_EQ(RegistryDeleteKey(kProductKey), 3);
    EXPECT_FALSE(fs::exists(folder));
    std::string value;
    EXPECT_EQ(RegistryGetValue(kProductKey, "InstallPath", &value), 2);  // reads as empty
}

TEST_F(Registry, ParentKeysExistThroughTheirSubKeys) {
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    // No line was written for SOFTWARE itself; it exists because a stored key's path runs through
    // it.
    EXPECT_TRUE(KeyExists("SOFTWARE"));
    EXPECT_TRUE(KeyExists("software\\orvantec"));
    EXPECT_FALSE(KeyExists("SOFT"));  // a prefix of a name is no parent
    EXPECT_FALSE(KeyExists("SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion\\Deeper"));
    // The parent can be opened but has no values, so the answer is "<missing>" and not "<no key>".
    EXPECT_EQ(Query("SOFTWARE", "InstallPath"), "<missing>");
}

TEST_F(Registry, DeletesReportWhatWasThere) {
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    ASSERT_EQ(RegistrySetValue(kProductKey, "Keep", "1"), 0);
    ASSERT_EQ(RegistrySetValue("SOFTWARE\\ORVANTEC\\Other", "Keep", "2"), 0);

    EXPECT_EQ(RegistryDeleteValue(kProductKey, "installpath"), 0);
    // The first delete matched the name in another case, so nothing is left for the second.
    EXPECT_EQ(RegistryDeleteValue(kProductKey, "InstallPath"), 2);
    EXPECT_EQ(RegistryDeleteValue("SOFTWARE\\Missing", "Keep"), 2);
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "<missing>");
    EXPECT_EQ(Query(kProductKey, "Keep"), "1");

    // A key goes with its values and its sub-keys; its siblings stay.
    ASSERT_EQ(RegistrySetValue(kProductKey, "Sub\\Deeper", "x"), 0);
    ASSERT_EQ(RegistrySetValue(std::string(kProductKey) + "\\Sub", "Deeper", "y"), 0);
    // The deleted key had no values of its own and existed through its sub-keys. It is matched
    // without regard to case and takes the two levels below it along.
    EXPECT_EQ(RegistryDeleteKey("software\\orvantec\\quorvexlink"), 0);
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_FALSE(KeyExists(std::string(kProductKey) + "\\Sub"));
    EXPECT_FALSE(KeyExists("SOFTWARE\\ORVANTEC\\QuorvexLink"));
    EXPECT_EQ(Query("SOFTWARE\\ORVANTEC\\Other", "Keep"), "2");
    EXPECT_EQ(RegistryDeleteKey("SOFTWARE\\ORVANTEC\\QuorvexLink"), 2);

    // A key without values is still a key until it is deleted.
    ASSERT_EQ(RegistryDeleteValue("SOFTWARE\\ORVANTEC\\Other", "Keep"), 0);
    EXPECT_TRUE(KeyExists("SOFTWARE\\ORVANTEC\\Other"));
    EXPECT_EQ(RegistryDeleteKey("SOFTWARE\\ORVANTEC\\Other"), 0);
    EXPECT_EQ(RegistryDeleteKey("SOFTWARE\\ORVANTEC\\Other"), 2);
}

TEST_F(Registry, NoTextCanInjectALine) {
    struct Case {
        const char* name;
        std::string key;
        std::string valueName;
        std::string value;
    };
    // Each text holds something the file format could misread, such as a line break, '=', a
    // bracket, ';', '%', outer spaces, or nothing at all. The name "%41" has to come back as those
    // three characters and not as "A".
    const Case cases[] = {
        {"value with a key line", kProductKey, "InstallPath", "/a\n[Evil]\nInstallPath=/evil/"},
        {"value with CR LF", kProductKey, "InstallPath", "/a\r\nEvil=1\r"},
        {"name with '='", kProductKey, "Install=Path", "x=y"},
        {"name that looks like a key", kProductKey, "[Evil]", "v"},
        {"name that looks like a comment", kProductKey, ";Note", "v"},
        {"name with a newline", kProductKey, "A\nEvil", "v"},
        {"key with brackets", "SOFTWARE\\[x]\n[Evil", "Name", "v"},
        {"percent escapes stay literal", kProductKey, "%41", "100%25 and %zz and %"},
        {"spaces kept", kProductKey, " Spaced ", "  both ends  "},
        {"empty name and value", kProductKey, "", ""},
        {"high bytes", "SOFTWARE\\\x81\x5C", "\x95\x5C", "\xFF\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case without a file, so that the line count at the end covers this one
        // write.
        fs::remove(file_);
        ASSERT_EQ(RegistrySetValue(c.key, c.valueName, c.value), 0);
        std::string value;
        ASSERT_EQ(RegistryGetValue(c.key, c.valueName, &value), 0);
        EXPECT_EQ(value, c.value);
        // If a line break inside a text had ended its line, the rest could have become a key or a
        // value called Evil; both are looked for.
        EXPECT_FALSE(KeyExists("Evil"));
        std::unique_ptr<RegistryKey> key;
        ASSERT_TRUE(Env::Default().OpenRegistryKey(c.key, &key));
        uint32_t size = 0;
        EXPECT_FALSE(key->QueryValue("Evil", nullptr, &size));
        // One key line and one value line, nothing else.
        std::string content = ReadFile(file_);
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2) << content;
    }
}

TEST_F(Registry, ReadsHandWrittenFiles) {
    // Lines before the first key, lines without '=' and the lines under a broken key line belong
    // to no key and are passed over. The two good key lines differ in case yet name one key: Share
    // comes from the first block, and InstallPath from the later one, which wins. The CR of each
    // line end is not part of a value.
    WriteFile(file_,
              "; written by an installer\r\n"
              "stray=before any key\r\n"
              "\r\n"
              "[SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion]\r\n"
              "InstallPath=/opt/q\\\r\n"
              "no equals sign\r\n"
              "Share=100%\r\n"
              "[broken\r\n"
              "Lost=1\r\n"
              "[software\\orvantec\\quorvexlink\\currentversion]\r\n"
              "InstallPath=/opt/later\\\r\n");
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "/opt/later\\");
    EXPECT_EQ(Query(kProductKey, "Share"), "100%");
    EXPECT_EQ(Query(kProductKey, "stray"), "<missing>");
    // The broken line ends the block before it, so Lost must not fall to the product key.
    EXPECT_EQ(Query(kProductKey, "Lost"), "<missing>");
    EXPECT_EQ(Query(kProductKey, "no equals sign"), "<missing>");

    // A write keeps every value the file held.
    ASSERT_EQ(RegistrySetValue(kProductKey, "Added", "1"), 0);
    EXPECT_EQ(Query(kProductKey, "Share"), "100%");
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "/opt/later\\");
}

TEST_F(Registry, OpenSeesTheFileAsItIsThen) {
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/old/"), 0);
    std::unique_ptr<RegistryKey> before;
    ASSERT_TRUE(Env::Default().OpenRegistryKey(kProductKey, &before));

    // An installer rewrites the file by hand; the next open sees it.
    WriteFile(file_, std::string("[") + kProductKey + "]\nInstallPath=/new/\n");
    EXPECT_EQ(Query(kProductKey, "InstallPath"), "/new/");

    char buffer[32];
    uint32_t size = sizeof buffer;
    // A key answers from what was read when it was opened. That keeps its values consistent, but a
    // caller that wants later changes has to open it again.
    ASSERT_TRUE(before->QueryValue("InstallPath", buffer, &size));
    EXPECT_STREQ(buffer, "/old/");
}

TEST_F(Registry, WritesReplaceTheFileWhole) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows replaces no file that a reader holds open without FILE_SHARE_DELETE";
#endif
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/old/"), 0);
    // An unusual mode, so that a replacement file created with default permissions would be
    // noticed at the end.
    fs::permissions(file_, fs::perms(0640));
    const std::string oldContent = ReadFile(file_);

    // A reader that has the file open keeps reading the old file entire:
    // the new one comes in by rename, the old one is never truncated.
    std::ifstream reader(file_, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    // The reader has read nothing yet. Had the file been rewritten in place, the read below would
    // return the new 4000 characters or a part of them.
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", std::string(4000, 'n')), 0);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, oldContent);

    // Only the file itself and the writers' lock file are left in its
    // folder, the file with the mode it had.
    EXPECT_EQ(Names(), (std::vector<std::string>{"HKLM.reg", "HKLM.reg.lock"}));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::mask, fs::perms(0640));
}

TEST_F(Registry, AnUnreadableFileIsNeverReplaced) {
    if (!test_support::PermissionsBindThisProcess())
        GTEST_SKIP() << "file modes do not stop the superuser";
    ASSERT_EQ(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    const std::string content = ReadFile(file_);
    fs::permissions(file_, fs::perms::none);
    // A write has to read the other values before it can put them into the new file. If it took an
    // unreadable file for an empty one, InstallPath would be lost, so it must fail instead.
    EXPECT_NE(RegistrySetValue(kProductKey, "Other", "1"), 0);
    EXPECT_NE(RegistryDeleteKey(kProductKey), 0);
    // To a reader the unreadable file looks like one without the key.
    EXPECT_FALSE(KeyExists(kProductKey));
    // The mode is given back so that the test itself can read the file and see that no byte
    // changed.
    fs::permissions(file_, fs::perms(0644));
    EXPECT_EQ(ReadFile(file_), content);
}

TEST_F(Registry, AFolderInPlaceOfTheFileFailsTheWrite) {
    // The file cannot be read, so it is not replaced, and no temporary file
    // stays behind.
    fs::create_directories(file_);
    EXPECT_NE(RegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    EXPECT_EQ(LastFailureText(), file_ + ": is a folder");
    // The exported call has to fail too and leave the same text where a caller outside the library
    // can fetch it.
    EXPECT_NE(QDRegistrySetValue(kProductKey, "InstallPath", "/a/"), 0);
    char text[512] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(QDGetLastErrorText(text, &size), DBERR_NONE);
    EXPECT_EQ(text, file_ + ": is a folder");
    // The lock file is there although the write failed, and it stays. Anything more in the list
    // would be a leftover of the write.
    EXPECT_EQ(Names(), (std::vector<std::string>{"HKLM.reg", "HKLM.reg.lock"}));
}

// Several processes that set and delete values at the same moment lose
// none of the changes that reported success.
TEST_F(Registry, ProcessesDoNotLoseEachOthersChanges) {
    // Three children set 60 values each while a fourth deletes the 60 old ones, all in one file.
    // At the end 180 new values must be there and no old one.
    constexpr int kWriters = 3;
    constexpr int kPerProcess = 60;
    for (int i = 0; i < kPerProcess; ++i) {
        ASSERT_EQ(RegistrySetValue(kProductKey, "old" + std::to_string(i), "v"), 0);
    }
    // Each child sets its own values, the last deletes the old ones; its exit
    // status tells whether every call returned 0.
    if (!test_support::CanRunFunctionsInChildren()) GTEST_SKIP() << "no forked children here";
    std::vector<std::unique_ptr<test_support::ChildProcess>> children;
    for (int child = 0; child <= kWriters; ++child) {
        children.push_back(std::make_unique<test_support::ChildProcess>());
        // child is copied because the loop goes on changing it; each process needs its own number
        // to choose its names and its part.
        ASSERT_TRUE(children.back()->Start([&, child] {
            bool allDone = true;
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string index = std::to_string(i);
                // A failed call is remembered and the loop goes on, so that every child keeps up
                // the load for all 60 rounds.
                allDone &=
                    child == kWriters
                        ? RegistryDeleteValue(kProductKey, "old" + index) == 0
                        : RegistrySetValue(kProductKey, "p" + std::to_string(child) + "_" + index,
                                           index) == 0;
            }
            return allDone ? 0 : 1;
        }));
    }
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0) << "a call failed";
    int kept = 0;
    int deleted = 0;
    for (int i = 0; i < kPerProcess; ++i) {
        const std::string index = std::to_string(i);
        for (int child = 0; child < kWriters; ++child) {
            std::string value;
            // The whole condition is added as 0 or 1: the value must be there and must hold its
            // own index, so a mixed-up value does not count as kept.
            kept += RegistryGetValue(kProductKey, "p" + std::to_string(child) + "_" + index,
                                     &value) == 0 &&
                    value == index;
        }
        std::string value;
        // Only code 2 counts as deleted; any other failure to read would leave the total short.
        deleted += RegistryGetValue(kProductKey, "old" + index, &value) == 2;
    }
    EXPECT_EQ(kept, kWriters * kPerProcess);
    EXPECT_EQ(deleted, kPerProcess);
}

TEST_F(Registry, ThreadsDoNotLoseEachOthersWrites) {
    constexpr int kPerThread = 20;
    auto writer = [](const char* prefix) {
        for (int i = 0; i < kPerThread; ++i) {
            EXPECT_EQ(RegistrySetValue(kProductKey, prefix + std::to_string(i), "v"), 0);
        }
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    // All 40 names must be there. Had one thread written back a file it read before the other's
    // change, that change would be missing here.
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kPerThread; ++i) {
            std::string value;
            EXPECT_EQ(RegistryGetValue(kProductKey, prefix + std::to_string(i), &value), 0)
                << prefix << i;
        }
    }
}

TEST_F(Registry, ExportedCallsEditTheChosenFile) {
    const std::string other = temp_.Join("other.reg");
    ASSERT_EQ(QDRegistryUseFile(other.c_str()), 0);
    EXPECT_EQ(RegistryFile(), other);
    ASSERT_EQ(QDRegistrySetValue(kProductKey, "InstallPath", "/opt/q/"), 0);
    EXPECT_TRUE(fs::exists(other));
    // The fixture's file was never made, so the write went to the newly chosen one.
    EXPECT_FALSE(fs::exists(file_));

    int32_t size = 0;
    ASSERT_EQ(QDRegistryGetValue(kProductKey, "InstallPath", nullptr, &size), 0);
    EXPECT_EQ(size, 8);
    char buffer[8];
    // One byte short of the 7 characters and the NUL: the exported call answers 234 and still
    // reports the 8 bytes needed.
    size = 7;
    EXPECT_EQ(QDRegistryGetValue(kProductKey, "InstallPath", buffer, &size), 234);
    EXPECT_EQ(size, 8);
    size = 8;
    ASSERT_EQ(QDRegistryGetValue(kProductKey, "InstallPath", buffer, &size), 0);
    EXPECT_STREQ(buffer, "/opt/q/");
    EXPECT_EQ(QDRegistryGetValue(kProductKey, "Missing", buffer, &size), 2);
    // Without a size there is no telling how much the buffer holds, so the call is refused with a
    // library code.
    EXPECT_EQ(QDRegistryGetValue(kProductKey, "InstallPath", buffer, nullptr), DBERR_BUFFER_SIZE);

    EXPECT_EQ(QDRegistryDeleteValue(kProductKey, "InstallPath"), 0);
    EXPECT_EQ(QDRegistryDeleteValue(kProductKey, "InstallPath"), 2);
    EXPECT_EQ(QDRegistryDeleteKey(kProductKey), 0);
    EXPECT_EQ(QDRegistryDeleteKey(kProductKey), 2);

    // NULL goes back to the default file.
    ASSERT_EQ(QDRegistryUseFile(nullptr), 0);
    // Looks at the name alone. A write here would go to the default file, which lies outside the
    // test's folder.
    EXPECT_NE(RegistryFile(), other);
    EXPECT_FALSE(RegistryFile().empty());
}

}  // namespace
}  // namespace qdprojectdb::platform
