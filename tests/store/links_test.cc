// No operation follows a symbolic link below a project folder, and nothing
// but a regular file is opened: each operation meets a link to a file, to a
// folder, a dangling one, one in place of a layout folder and one in a
// copy's destination, and nothing outside the project may change.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolders;
using testing::MakeProjectLayout;
using testing::PathExists;
using testing::ReadFile;
using testing::WriteFile;

// Everything below folder: each entry's kind and content (a link's target),
// so that any change shows.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::string what;
        if (fs::is_symlink(status)) {
            what = "link " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            what = "folder";
        } else {
            what = "file " + ReadFile(entry.path().string());
        }
        seen[entry.path().string()] = what;
    }
    return seen;
}

bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

// Two projects and a folder outside them that links point into; each case
// runs with openat2 and with the walk of a kernel without it.
class Links : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!platform::test_support::CanMakeSymbolicLinks()) {
            GTEST_SKIP() << "this process cannot make symbolic links here";
        }
        platform::test_support::ResolveInOneCall(GetParam());
        outside_ = temp_.Join("outside");
        WriteFile(outside_ + Sep("/secret.txt"),
                  std::string(4, 'h') + "SECRET COMMENT OUTSIDE THE TREE!" + "tail");
        WriteFile(outside_ + Sep("/dir/F.MDM"), "outside file in a folder");
        project_ = MakeProjectLayout(temp_.path(), "P1");
        other_ = MakeProjectLayout(temp_.path(), "P2");
        WriteFile(Others("A.MDM"), std::string(64, 'a') + "body");
        before_ = Snapshot(outside_);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        platform::test_support::ResolveInOneCall(true);
        EXPECT_EQ(Snapshot(outside_), before_) << "outside changed";
    }

    std::string Others(const std::string& name) const {
        return project_ + Sep("/Resource/Others/") + name;
    }
    void Link(const std::string& target, const std::string& at) {
        ASSERT_TRUE(platform::test_support::MakeSymbolicLink(target, at)) << at;
    }
    int32_t Read(const std::string& dataPath) {
        int32_t size = 0;
        int32_t result = project_handle_.DBProjectRead(dataPath.c_str(), &size, nullptr);
        if (result != 0) return result;
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        return project_handle_.DBProjectRead(dataPath.c_str(), &size, buffer.data());
    }
    int32_t Write(const std::string& dataPath) {
        std::string bytes(80, 'w');
        return project_handle_.DBProjectWrite(dataPath.c_str(), static_cast<int32_t>(bytes.size()),
                                              bytes.data());
    }
    // The listing of DeviceMemory: its size query, its count and its fill
    // must agree; the names it gives.
    std::vector<std::string> List() {
        int32_t size = 0;
        EXPECT_EQ(project_handle_.DBProjectRead("DeviceMemory!List", &size, nullptr), 0);
        int32_t countSize = 4, count = -1;
        EXPECT_EQ(project_handle_.DBProjectRead("DeviceMemory!Count", &countSize, &count), 0);
        std::vector<STFILEINFO> records(static_cast<size_t>(size) / sizeof(STFILEINFO) + 1);
        int32_t capacity = static_cast<int32_t>(records.size() * sizeof(STFILEINFO));
        EXPECT_EQ(project_handle_.DBProjectRead("DeviceMemory!List", &capacity, records.data()), 0);
        EXPECT_EQ(capacity, size) << "the size query and the fill agree";
        EXPECT_EQ(count * static_cast<int32_t>(sizeof(STFILEINFO)), size)
            << "the count and the fill agree";
        std::vector<std::string> names;
        for (int32_t i = 0; i < capacity / static_cast<int32_t>(sizeof(STFILEINFO)); ++i) {
            names.emplace_back(records[static_cast<size_t>(i)].fileName);
            comments_[names.back()] = std::string(records[static_cast<size_t>(i)].comment, 32);
        }
        return names;
    }
    void Open() { ASSERT_EQ(project_handle_.DBProjectOpen(temp_.path().c_str(), "P1"), 0); }

    testing::TempFolder temp_;
    std::string outside_, project_, other_;
    std::map<std::string, std::string> before_;
    std::map<std::string, std::string> comments_;
    QDDatabaseProject project_handle_;
};

// A data file that is a link: to a file, to a folder, or to nothing.
TEST_P(Links, DataFileThatIsALinkIsNeverFollowed) {
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"link to a file", outside_ + Sep("/secret.txt")},
        {"link to a folder", outside_ + Sep("/dir")},
        {"dangling link", outside_ + Sep("/none.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link(c.target, Others("L.MDM"));
        Open();
        for (const char* form : {"All", "Body", "Header"}) {
            EXPECT_EQ(Read(std::string("DeviceMemory!") + form + "!L.MDM"), DBERR_FILE_NOT_FOUND)
                << form;
        }
        EXPECT_EQ(Write("DeviceMemory!All!L.MDM"), DBERR_FILE_CREATE);
        EXPECT_EQ(Write("DeviceMemory!Body!L.MDM"), DBERR_FILE_CREATE);
        EXPECT_EQ(Write("DeviceMemory!Header!L.MDM"), DBERR_FILE_CREATE);
        EXPECT_TRUE(IsLink(Others("L.MDM"))) << "the link is left as it was";
        EXPECT_EQ(List(), std::vector<std::string>{"A.MDM"}) << "links are left out";

        // Copies: the link as source, and as destination.
        EXPECT_EQ(
            project_handle_.DBProjectCopy(temp_.path().c_str(), "P1", "DeviceMemory!All!L.MDM",
                                          temp_.path().c_str(), "P2", 2),
            DBERR_FILE_NOT_FOUND);
        Link(c.target, other_ + Sep("/Resource/Others/A.MDM"));
        for (int32_t mode : {1, 2}) {
            EXPECT_NE(
                project_handle_.DBProjectCopy(temp_.path().c_str(), "P1", "DeviceMemory!All!A.MDM",
                                              temp_.path().c_str(), "P2", mode),
                DBERR_NONE)
                << mode;
        }
        EXPECT_TRUE(IsLink(other_ + Sep("/Resource/Others/A.MDM")));
        // A whole-project copy leaves the link out.
        EXPECT_EQ(project_handle_.DBProjectCopy(temp_.path().c_str(), "P1", "Project",
                                                temp_.path().c_str(), "P3", 1),
                  DBERR_NONE);
        EXPECT_FALSE(PathExists(temp_.Join("P3/Resource/Others/L.MDM")) ||
                     IsLink(temp_.Join("P3/Resource/Others/L.MDM")));
        EXPECT_EQ(ReadFile(temp_.Join("P3/Resource/Others/A.MDM")), ReadFile(Others("A.MDM")));

        // Delete removes the link itself.
        EXPECT_EQ(project_handle_.DBProjectDelete("DeviceMemory!All!L.MDM"), DBERR_NONE);
        EXPECT_FALSE(IsLink(Others("L.MDM")));
        ASSERT_EQ(project_handle_.DBProjectClose(), 0);
        fs::remove(other_ + Sep("/Resource/Others/A.MDM"));
        fs::remove_all(temp_.Join("P3"));
    }
}

// A layout folder that is a link reaches nothing through it.
TEST_P(Links, LayoutFolderThatIsALinkIsNeverFollowed) {
    fs::remove_all(project_ + Sep("/Resource/Others"));
    Link(outside_ + Sep("/dir"), project_ + Sep("/Resource/Others"));
    Open();
    EXPECT_EQ(Read("DeviceMemory!All!F.MDM"), DBERR_FILE_NOT_FOUND);
    EXPECT_NE(Write("DeviceMemory!All!NEW.MDM"), DBERR_NONE);
    EXPECT_NE(Write("DeviceMemory!Body!F.MDM"), DBERR_NONE);
    EXPECT_TRUE(List().empty());
    EXPECT_NE(project_handle_.DBProjectDelete("DeviceMemory!All!F.MDM"), DBERR_NONE);

    // Copies from and into a project whose Others is a link.
    EXPECT_EQ(project_handle_.DBProjectCopy(temp_.path().c_str(), "P1", "DeviceMemory!All!F.MDM",
                                            temp_.path().c_str(), "P2", 2),
              DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(project_handle_.DBProjectCopy(temp_.path().c_str(), "P1", "Project",
                                            temp_.path().c_str(), "P3", 1),
              DBERR_COPY);
    EXPECT_FALSE(PathExists(temp_.Join("P3/Resource/Others/F.MDM")));
    EXPECT_FALSE(PathExists(temp_.Join("P3/Project.inf"))) << "a failed copy is no project";
    WriteFile(other_ + Sep("/Resource/Others/F.MDM"), "from P2");
    EXPECT_EQ(project_handle_.DBProjectCopy(temp_.path().c_str(), "P2", "DeviceMemory!All!F.MDM",
                                            temp_.path().c_str(), "P1", 2),
              DBERR_COPY);
    EXPECT_EQ(project_handle_.DBProjectCopy(temp_.path().c_str(), "P2", "Project",
                                            temp_.path().c_str(), "P1", 2),
              DBERR_COPY);

    // The whole project goes, the link as an entry, what it names stays.
    ASSERT_EQ(project_handle_.DBProjectClose(), 0);
    EXPECT_EQ(project_handle_.DBProjectDelete(temp_.path().c_str(), "P1"), DBERR_NONE);
    EXPECT_FALSE(PathExists(project_));
}

// A whole project with links everywhere goes without touching their targets.
TEST_P(Links, DeleteRemovesLinksAsEntries) {
    Link(outside_ + Sep("/secret.txt"), Others("FILE.MDM"));
    Link(outside_ + Sep("/dir"), Others("DIR.MDM"));
    Link(outside_ + Sep("/none"), project_ + Sep("/Resource/POU/Body/DANGLE.MPR"));
    Link(outside_, project_ + Sep("/Resource/LINKED"));
    EXPECT_EQ(project_handle_.DBProjectDelete(temp_.path().c_str(), "P1"), DBERR_NONE);
    EXPECT_FALSE(PathExists(project_));
}

// Device nodes, FIFOs and sockets are listed with a blank comment and never
// opened: a read finds no file.
TEST_P(Links, FifoIsListedButNeverOpened) {
    if (!platform::test_support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    ASSERT_TRUE(platform::test_support::MakeFifo(Others("PIPE.MDM")));
    Open();
    EXPECT_EQ(List(), (std::vector<std::string>{"A.MDM", "PIPE.MDM"}));
    EXPECT_EQ(comments_["PIPE.MDM"], std::string(32, ' '));
    EXPECT_EQ(Read("DeviceMemory!All!PIPE.MDM"), DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(Write("DeviceMemory!All!PIPE.MDM"), DBERR_FILE_CREATE);
    EXPECT_EQ(project_handle_.DBProjectDelete("DeviceMemory!All!PIPE.MDM"), DBERR_NONE);
}

// A tool project's files: the same rules below its folder.
TEST_P(Links, ToolProjectFilesThatAreLinksAreNeverFollowed) {
    const std::string body = temp_.Join("M1/Resource/POU/Body");
    MakeFolders(body);
    WriteFile(body + Sep("/REAL.mpr"), std::string(50, 'r'));
    Link(outside_ + Sep("/secret.txt"), body + Sep("/PROG.mpr"));
    Link(outside_ + Sep("/none"), body + Sep("/GONE.mpr"));
    QDDatabaseProject handle;
    ASSERT_EQ(handle.DBApplicationProjectOpen(temp_.path().c_str(), "M1", 1), 0);
    for (const char* name : {"PROG", "GONE"}) {
        SCOPED_TRACE(name);
        int32_t count = 1;
        STGROVEDATA entry{-1, nullptr};
        EXPECT_EQ(handle.DBApplicationProjectRead(name, 1, 0, &count, &entry),
                  DBERR_FILE_NOT_FOUND);
        std::string bytes(50, 'w');
        STGROVEDATA write{static_cast<int32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(handle.DBApplicationProjectWrite(name, 1, 0, 1, &write), DBERR_FILE_CREATE);
    }
    int32_t count = -1;
    ASSERT_EQ(handle.DBApplicationProjectFileListRead(&count, nullptr), 0);
    std::vector<STFILEINFO> records(static_cast<size_t>(count) + 2);
    int32_t filled = static_cast<int32_t>(records.size());
    ASSERT_EQ(handle.DBApplicationProjectFileListRead(&filled, records.data()), 0);
    EXPECT_EQ(filled, count) << "the count and the fill agree";
    for (int32_t i = 0; i < filled; ++i) {
        EXPECT_STRNE(records[static_cast<size_t>(i)].fileName, "PROG.mpr");
        EXPECT_STRNE(records[static_cast<size_t>(i)].fileName, "GONE.mpr");
    }
    EXPECT_TRUE(IsLink(body + Sep("/PROG.mpr")));
    EXPECT_EQ(handle.DBApplicationProjectClose(), 0);
}

INSTANTIATE_TEST_SUITE_P(Openat2OrNot, Links, ::testing::Bool());

}  // namespace
}  // namespace qdprojectdb::store
