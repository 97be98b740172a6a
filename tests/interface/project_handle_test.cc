/*
 * Drives a project handle through both its faces, the C calls that take a QDDatabaseProject
 * pointer and the member functions of the class, and checks the result codes together with the
 * public fields. Tests that need a project lay out "P1" in a temporary folder, open it and then
 * read, write, copy or close. projectPath, projectName and workPath serve as witnesses: they show
 * whether a call changed the handle, even when the call was refused. Expected failures are part of
 * the contract here, so a changed code is a changed interface.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "testutil/fault_env.h"
#include "testutil/temp_folder.h"

namespace {

using qdprojectdb::testing::MakeProjectLayout;
using qdprojectdb::testing::TempFolder;

// Owns a handle from ObjectNew, as a host holds one.
struct Handle {
    // The handle is owned by a raw pointer, so keep one Handle per ObjectNew: a copied Handle
    // would pass the same pointer to ObjectDelete twice. The destructor needs no null test, since
    // ObjectDelete takes null.
    Handle() : project(ObjectNew()) {}
    ~Handle() { ObjectDelete(project); }
    QDDatabaseProject* project;
};

// A handle that never opened anything already has its kind names, and closing it succeeds: both
// close calls answer DBERR_NONE with nothing open.
TEST(ProjectHandle, FreshHandleHasKindNamesAndNothingOpen) {
    Handle h;
    ASSERT_NE(h.project, nullptr);
    // The position is the kind's index, so the order matters: want[12] is "Trace", which the copy
    // test also reads as kindNames[12]. The loop runs to kKindCount, so a kind added to the class
    // needs its word added here at the same index.
    const char* want[] = {"Project",       "Program",      "Parameter",
                          "DeviceComment", "DeviceMemory", "DeviceInitialValue",
                          "SamplingTrace", "StatusLatch",  "ProgramTrace",
                          "SFCTrace",      "Generic",      "Other",
                          "Trace"};
    for (int i = 0; i < QDDatabaseProject::kKindCount; ++i) {
        EXPECT_EQ(h.project->kindNames[i], want[i]) << i;
    }
    EXPECT_TRUE(h.project->projectPath.empty());
    EXPECT_TRUE(h.project->projectName.empty());
    EXPECT_EQ(h.project->creationDatabase, nullptr);
    EXPECT_EQ(h.project->applicationProject, nullptr);
    EXPECT_EQ(DBProjectClose(h.project), DBERR_NONE);
    EXPECT_EQ(DBApplicationProjectClose(h.project), DBERR_NONE);
    ObjectDelete(nullptr);  // does nothing
}

// One handle goes through failed open, open, second open, close and reopen, so each step depends
// on the state the one before it left.
TEST(ProjectHandle, OpenCloseStateTable) {
    TempFolder temp;
    MakeProjectLayout(temp.path(), "P1");
    Handle h;
    EXPECT_EQ(DBProjectOpen(h.project, temp.path().c_str(), "Missing"), DBERR_FILE_OPEN);
    // The failed open still leaves the path it tried, joined with a backslash. A filled
    // projectPath therefore does not mean that the project is open: the next open gives
    // DBERR_NONE, not DBERR_ALREADY_OPEN.
    EXPECT_EQ(h.project->projectPath, temp.path() + "\\Missing");
    EXPECT_EQ(DBProjectOpen(h.project, temp.path().c_str(), "P1"), DBERR_NONE);
    EXPECT_EQ(DBProjectOpen(h.project, temp.path().c_str(), "P1"), DBERR_ALREADY_OPEN);
    EXPECT_EQ(DBProjectClose(h.project), DBERR_NONE);
    EXPECT_TRUE(h.project->projectPath.empty());
    EXPECT_EQ(DBProjectOpen(h.project, temp.path().c_str(), "P1"), DBERR_NONE);
}

TEST(ProjectHandle, CopiesAreMemberwiseAndShareTheOpenState) {
    TempFolder temp;
    MakeProjectLayout(temp.path(), "P1");
    QDDatabaseProject original;
    ASSERT_EQ(original.DBProjectOpen(temp.path().c_str(), "P1"), DBERR_NONE);
    // Set by hand after the open, so that finding it in the copy shows the current fields are
    // copied and not just those an open fills.
    original.workPath = "work";

    QDDatabaseProject copy(original);
    EXPECT_EQ(copy.projectPath, original.projectPath);
    EXPECT_EQ(copy.workPath, "work");
    // The copy never opened anything itself, yet it counts as open because it took over the
    // original's state.
    EXPECT_EQ(copy.DBProjectOpen(temp.path().c_str(), "P1"), DBERR_ALREADY_OPEN);

    QDDatabaseProject assigned;
    assigned = original;
    EXPECT_EQ(assigned.projectName, "P1");
    EXPECT_EQ(assigned.kindNames[12], "Trace");
    // Closing one copy leaves the other open.
    EXPECT_EQ(copy.DBProjectClose(), DBERR_NONE);
    EXPECT_EQ(original.projectName, "P1");
}

// A handle made with an Env reaches the disk through it alone, in its data
// operations, in its copies and in the tool project it creates.
TEST(ProjectHandle, WorksThroughTheEnvItWasMadeWith) {
    TempFolder temp;
    MakeProjectLayout(temp.path(), "P1");
    // Declared before the handles, and so destroyed after them: the handles work through it until
    // they are gone.
    qdprojectdb::testing::FaultEnv env;
    QDDatabaseProject project(env);
    ASSERT_EQ(project.DBProjectOpen(temp.path().c_str(), "P1"), DBERR_NONE);
    char bytes[40] = "data";
    // Written while no fault is set, so that the two read cases below have a file to find.
    ASSERT_EQ(project.DBProjectWrite("DeviceMemory!All!A.MDM", sizeof bytes, bytes), DBERR_NONE);
    QDDatabaseProject copy(project);
    // Opened on the copy, which makes the list case cover two steps at once: the copy has the Env,
    // and the tool project has it from the copy.
    ASSERT_EQ(copy.DBApplicationProjectOpen(temp.path().c_str(), "P1", DB_APP_CEDAR), DBERR_NONE);

    struct Case {
        const char* name;
        std::function<int32_t()> run;
    };
    const Case cases[] = {
        {"read",
         [&] {
             int32_t size = sizeof bytes;
             return project.DBProjectRead("DeviceMemory!All!A.MDM", &size, bytes);
         }},
        {"write", [&] { return project.DBProjectWrite("DeviceMemory!All!B.MDM", 4, bytes); }},
        {"copy's read",
         [&] {
             int32_t size = sizeof bytes;
             return copy.DBProjectRead("DeviceMemory!All!A.MDM", &size, bytes);
         }},
        {"tool project's list",
         [&] {
             int32_t count = 0;
             return copy.DBApplicationProjectFileListRead(&count, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result of the call is dropped on purpose. What counts is that the fault was met,
        // which shows that the operation went through this Env; an operation with another way to
        // the disk would leave injected() false.
        env.FailCall(1);
        (void)c.run();
        EXPECT_TRUE(env.injected());
    }
    // Takes the fault away before the close, which is expected to succeed.
    env.FailCall(0);
    EXPECT_EQ(copy.DBApplicationProjectClose(), DBERR_NONE);
}

TEST(ProjectHandle, NullTextsCountAsEmpty) {
    Handle h;
    // An empty project name names no project: nothing is opened or made,
    // which would otherwise leave the handle closed after a success.
    EXPECT_EQ(DBProjectOpen(h.project, nullptr, nullptr), DBERR_BAD_FILE_NAME);
    EXPECT_EQ(DBProjectCreate(h.project, nullptr, nullptr), DBERR_BAD_FILE_NAME);
    EXPECT_TRUE(h.project->projectPath.empty());
    TempFolder temp;
    MakeProjectLayout(temp.path(), "P1");
    // The folder given here is the project's own folder and holds a real project, yet the empty
    // name is still refused rather than read as "the folder itself".
    EXPECT_EQ(DBProjectOpen(h.project, (temp.path() + Sep("/P1")).c_str(), ""), DBERR_BAD_FILE_NAME);
    EXPECT_EQ(DBProjectCreate(h.project, temp.path().c_str(), nullptr), DBERR_BAD_FILE_NAME);
    // With an empty name the project folder would be the temporary folder itself, so a Project.inf
    // there would show that the refused create had written.
    EXPECT_FALSE(qdprojectdb::testing::PathExists(temp.path() + Sep("/Project.inf")));
    EXPECT_TRUE(h.project->projectName.empty());
}

// Only a call that writes a size needs somewhere to write it: a query and the
// lexer's own failures come back as they are without one, the routines that
// report a size refuse the null pointer before touching anything.
TEST(ProjectHandle, NullSizeIsRefusedOnlyWhereASizeIsWritten) {
    Handle h;
    TempFolder temp;
    const std::string folder = MakeProjectLayout(temp.path(), "P1");
    ASSERT_EQ(DBProjectOpen(h.project, temp.path().c_str(), "P1"), DBERR_NONE);
    // The middle token has 256 characters, which gives code 1, SIL_TOO_LONG. The 101 tokens built
    // below give code 2, SIL_TOO_MANY_TOKENS. Both come back unchanged through the read and write
    // calls.
    const std::string longToken = "Parameter!" + std::string(256, 'B') + "!A.MPM";
    std::string manyTokens;
    for (int i = 0; i < 101; ++i) manyTokens += "T!";
    struct Case {
        const char* name;
        std::string path;
        int32_t want;
    } cases[] = {
        {"query", "SELECT * FROM T", DBERR_NONE},
        {"token too long", longToken, 1},
        {"too many tokens", manyTokens, 2},
        {"whole file", "DeviceComment!All!A.MCM", DBERR_BUFFER_SIZE},
        {"list", "DeviceComment!List", DBERR_BUFFER_SIZE},
        {"single token", "A.MCM", DBERR_BUFFER_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marked afresh for each case, because the query succeeds and its effect on workPath is
        // left open; the refused calls must leave the mark as it is.
        h.project->workPath = "before";
        EXPECT_EQ(DBProjectRead(h.project, c.path.c_str(), nullptr, nullptr), c.want);
        if (c.want != DBERR_NONE) {
            EXPECT_EQ(h.project->workPath, "before");
        }
    }
    // A write takes its size by value: the same paths without a buffer.
    EXPECT_EQ(DBProjectWrite(h.project, "SELECT * FROM T", 0, nullptr), DBERR_NONE);
    EXPECT_EQ(DBProjectWrite(h.project, longToken.c_str(), 0, nullptr), 1);
    EXPECT_EQ(DBProjectWrite(h.project, manyTokens.c_str(), 0, nullptr), 2);
    EXPECT_FALSE(qdprojectdb::testing::PathExists(folder + Sep("/Resource/Others/A.MCM")));
}

// The C functions answer a null handle with DBERR_NOT_FOUND, even when the other arguments are
// well formed.
TEST(ProjectHandle, NullHandleGetsACodeInsteadOfACrash) {
    int32_t size = 0;
    EXPECT_EQ(DBProjectOpen(nullptr, "a", "b"), DBERR_NOT_FOUND);
    EXPECT_EQ(DBProjectClose(nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(DBProjectRead(nullptr, "Parameter!Body!A.MPM", &size, nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(DBApplicationProjectClose(nullptr), DBERR_NOT_FOUND);
}

}  // namespace
