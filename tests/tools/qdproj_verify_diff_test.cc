// qdproj verify and diff: what they find in damaged projects and between two
// projects, their exit codes and JSON, and that neither changes a project or
// follows a link out of one.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "support/testing.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A FIFO, through the test support (systems without FIFOs skip the tests).
// text as a JSON string holds it: backslashes and quotes escaped.
std::string Json(const std::string& text) {
    // Handles only what the expected paths need: C:\a becomes C:\\a. Control characters and bytes
    // outside ASCII pass through as they are, so a name that holds them needs its JSON form
    // written out by hand, as NamesAreShownAsTheyAre does.
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// Whether this system can make the damage a case is named after (a link, a
// FIFO); cases it cannot are left out, and their test reports itself
// skipped.
bool SystemMakes(const std::string& caseName) {
    namespace support = platform::test_support;
    // The decision rests on words in the case name, so the names are more than labels: a case that
    // makes a link must have "link" in its name, one that makes a FIFO "FIFO", and a case that
    // needs neither must avoid both words or it is left out on some systems.
    if (caseName.find("link") != std::string::npos && !support::CanMakeSymbolicLinks()) return false;
    if (caseName.find("FIFO") != std::string::npos && !support::HasFifos()) return false;
#if defined(_WIN32)
    // Names with a backslash, controls or bytes of no code page are POSIX's.
    if (caseName.find("name with") != std::string::npos) return false;
#endif
    return true;
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: the calling test
// goes on after a failure here.
void MakeFifo(const std::string& path) {
    ASSERT_TRUE(platform::test_support::MakeFifo(path)) << path;
}

// A data file: 64-byte header (host bytes, comment, host tail) and body.
std::string DataFile(const std::string& comment, const std::string& body,
                     const std::string& hostBytes = "HOST") {
    // The header is 4 + 32 + 28 = 64 bytes: the comment is padded with blanks or cut to 32, and
    // hostBytes must supply at least four bytes or the rest moves forward. DataFile("parameters",
    // "BODY") is thus 68 bytes long, and the sizes expected from diff follow from this sum.
    std::string header = hostBytes.substr(0, 4);
    header += (comment + std::string(32, ' ')).substr(0, 32);
    header += std::string(28, '\0');
    return header + body;
}

// Runs SQL on a database file, making the file first when asked.
void RunSql(const std::string& path, const std::string& sql, bool create = false) {
    // Declared before the database that is built on it, so that it is destroyed after it.
    engine::Workspace workspace;
    workspace.Open(nullptr);
    engine::Database database(&workspace);
    if (create) {
        database.Create(path.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    } else {
        database.Open(path.c_str());
    }
    // Empty SQL is allowed and leaves just the file that was opened or created, which is how
    // MakeSoundProject gets its new database.
    if (!sql.empty()) database.Execute(sql.c_str());
    database.Close();
}

// A sound project: the layout, a real database with one table, and one data
// file in each kind folder.
std::string MakeSoundProject(const std::string& folder, const std::string& name) {
    // A ProjectDB.mdb that the layout may have brought is removed first, so that the create starts
    // without a file; fs::remove does not mind when there is none. The three data files, the one
    // table and its three rows are numbers that tests below expect in the output ("3 files, 1
    // table", "3 of 3 files", "rows: 3 -> 4"), so an addition here changes them too.
    const std::string project = MakeProjectLayout(folder, name);
    fs::remove(project + Sep("/ProjectDB.mdb"));
    RunSql(project + Sep("/ProjectDB.mdb"), "", true);
    RunSql(project + Sep("/ProjectDB.mdb"),
           "CREATE TABLE Parts (id INTEGER, name TEXT);"
           "INSERT INTO Parts VALUES (1, 'bolt'), (2, 'nut'), (3, 'washer');");
    WriteFile(project + Sep("/Resource/A.MPM"), DataFile("parameters", "BODY"));
    WriteFile(project + Sep("/Resource/POU/Body/MAIN.MPR"), DataFile("main program", "LD X0"));
    WriteFile(project + Sep("/Resource/Others/C1.MCM"), DataFile("comments", "C"));
    return project;
}

// Every entry below root as the system shows it, links not followed: what
// must stay the same across a check.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keyed by full path, so two snapshots compare equal only when the same entries exist with the
    // same contents or link targets. Times and permissions are not recorded. The iterator does not
    // descend into linked folders by default, and root itself is not an entry.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // symlink_status looks at the entry itself. A status that follows links would show a link
        // as its target, and the link test below could not succeed.
        const fs::file_status status = entry.symlink_status();
        std::string what = "folder";
        if (fs::is_symlink(status)) {
            what = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            what = ReadFile(entry.path().string());
        } else if (!fs::is_directory(status)) {
            // A FIFO is recorded by kind only. Opening one to read it would block while nobody
            // writes to it.
            what = "special";
        }
        entries[entry.path().string()] = what;
    }
    return entries;
}

#if !defined(_WIN32)
// Gives every entry below root to all users, so that another user may open
// the project (the open takes its marker for writing too); a test then takes
// one permission away.
void OpenToAll(const std::string& root) {
    // The iterator below does not yield root itself, so root gets its permissions here. A test
    // must call this before it takes a permission away, since a later call would give it back.
    fs::permissions(root, fs::perms::all);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        fs::permissions(entry.path(), fs::perms::all);
    }
}
#endif

// How a finding's line starts: the severity in its column, then the path.
std::string FindingStart(const std::string& severity, const std::string& path) {
    // Pads the severity to nine columns: "error" gets four blanks and "warning" two, so the paths
    // line up. A severity longer than nine letters would make the unsigned subtraction wrap round.
    return severity + std::string(9 - severity.size(), ' ') + path + ": ";
}

// Runs verify against projects below a temporary folder that is new for each test, since the
// framework builds a fixture object per test. The arguments come by value, so putting the command
// in front leaves the caller's list alone.
class QdprojVerify : public ::testing::Test {
protected:
    ToolRun Verify(std::vector<std::string> args) {
        args.insert(args.begin(), "verify");
        return RunQdproj(args);
    }

    TempFolder folder_;
};

// The baseline for the damage cases: as the sound project gives no finding, whatever is reported
// after one change comes from that change. The marker and the database are not among the 3 files.
TEST_F(QdprojVerify, SoundProjectHasNoFindings) {
    MakeSoundProject(folder_.path(), "P1");
    ToolRun run = Verify({folder_.path(), "P1"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "no findings: " + folder_.Join("P1") + " (3 files, 1 table)\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(QdprojVerify, EachDamageIsNamedWithItsPathAndSeverity) {
    // One kind of damage and the single finding it must give. damage receives the full path of the
    // project; path is relative, with forward slashes and already in the escaped form in which
    // verify prints it.
    struct Case {
        const char* name;
        std::function<void(const std::string& project)> damage;
        const char* severity;
        const char* path;  // inside the project
        const char* code;
    };
    // Lies in the fixture's folder, apart from the folder made for each case, so it can be reached
    // from a project only through a link. If verify followed one, SECRET would show up in its
    // output.
    const std::string outside = folder_.Join("outside");
    WriteFile(outside + Sep("/SECRET.MCM"), "x");  // a short file, were it followed
    const Case cases[] = {
        {"missing marker", [](const std::string& p) { fs::remove(p + Sep("/Project.inf")); },
         "error", "Project.inf", "missing-marker"},
        {"missing layout folder",
         [](const std::string& p) { fs::remove_all(p + Sep("/Resource/Others")); }, "error",
         "Resource/Others", "missing-folder"},
        {"layout folder is a link",
         [&](const std::string& p) {
             // A link in place of a layout folder counts as the folder missing, although the link
             // leads to a real folder.
             fs::remove_all(p + Sep("/Resource/Others"));
             fs::create_directory_symlink(outside, p + Sep("/Resource/Others"));
         },
         "error", "Resource/Others", "missing-folder"},
        {"short header",
         [](const std::string& p) { WriteFile(p + Sep("/Resource/Others/S.MCM"), "short"); },
         "error", "Resource/Others/S.MCM", "short-header"},
        {"long name",
         [](const std::string& p) {
             // LONGNAME1 has nine characters before the extension. DataFile supplies the full
             // 64-byte header even for an empty comment, so the length of the name is the only
             // thing to report.
             WriteFile(p + Sep("/Resource/Others/LONGNAME1.MCM"), DataFile("", "x"));
         },
         "error", "Resource/Others/LONGNAME1.MCM", "long-name"},
        {"unknown extension",
         [](const std::string& p) {
             WriteFile(p + Sep("/Resource/Others/N.XYZ"), DataFile("", "x"));
         },
         "warning", "Resource/Others/N.XYZ", "unknown-type"},
        {"no parameter file in Resource",
         [](const std::string& p) { WriteFile(p + Sep("/Resource/P.MPR"), DataFile("", "x")); },
         "warning", "Resource/P.MPR", "not-listed"},
        {"link",
         [&](const std::string& p) {
             fs::create_symlink(outside + Sep("/SECRET.MCM"), p + Sep("/Resource/L.MPM"));
         },
         "error", "Resource/L.MPM", "link"},
        {"FIFO", [](const std::string& p) { MakeFifo(p + Sep("/Resource/POU/Body/F.MPR")); },
         "error", "Resource/POU/Body/F.MPR", "special-file"},
        {"left-over temporary file",
         [](const std::string& p) {
             // Four bytes would be too short for a header, but a left-over is reported as such and
             // only once, as a warning.
             WriteFile(p + Sep("/Resource/.A.MPM.00000000.qdtmp"), "half");
         },
         "warning", "Resource/.A.MPM.00000000.qdtmp", "leftover-temporary"},
        {"folder outside the layout",
         [](const std::string& p) { MakeFolders(p + Sep("/Resource/Backup")); }, "warning",
         "Resource/Backup", "unexpected-folder"},
        {"corrupt database",
         [](const std::string& p) { WriteFile(p + Sep("/ProjectDB.mdb"), std::string(4096, 'x')); },
         "error", "ProjectDB.mdb", "damaged-database"},
        // Names are shown as they are, escaped by the rule of every command:
        // a backslash doubled (never turned into a separator), controls and
        // bytes that are not UTF-8 as \xNN.
        {"name with a backslash",
         [](const std::string& p) { WriteFile(p + "/Resource/Others/A\\B.MCM", "short"); }, "error",
         "Resource/Others/A\\\\B.MCM", "bad-name"},
        {"name with a C1 control",
         [](const std::string& p) {
             // The literal is split because a hex escape takes in as many hex digits as follow it:
             // in "\x9b2J" the 2 would become part of the escape.
             WriteFile(p + "/Resource/Others/\xc2\x9b"
                           "2J.MCM",
                       "short");
         },
         "error", "Resource/Others/\\xc2\\x9b2J.MCM", "short-header"},
        {"name with bytes that are not UTF-8",
         [](const std::string& p) { WriteFile(p + "/Resource/Others/\xc0\xaf.MCM", "short"); },
         "error", "Resource/Others/\\xc0\\xaf.MCM", "short-header"},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!SystemMakes(c.name)) {
            leftOut = true;
            continue;
        }
        // A new folder for each case, so that damage does not add up and the count of exactly one
        // finding holds.
        TempFolder folder;
        const std::string project = MakeSoundProject(folder.path(), "P1");
        c.damage(project);
        // Taken after the damage and before the first run, so the comparison at the end covers
        // both runs of verify, with and without --strict.
        const auto before = Snapshot(project);
        ToolRun run = Verify({folder.path(), "P1"});
        // Warnings alone pass, unless --strict.
        const bool error = std::string(c.severity) == "error";
        // An error gives 1 and a lone warning 0; the run with --strict on the next line must give
        // 1 for both.
        EXPECT_EQ(run.exitCode, error ? 1 : 0) << run.out << run.err;
        EXPECT_EQ(Verify({folder.path(), "P1", "--strict"}).exitCode, 1);
        EXPECT_THAT(run.out, HasSubstr(FindingStart(c.severity, project + Sep(std::string("/") + c.path))));
        EXPECT_THAT(run.out, HasSubstr("(" + std::string(c.code) + ")\n"));
        // One finding, and nothing of what a link leads to.
        EXPECT_THAT(run.out, HasSubstr(std::string(c.severity) == "error" ? "1 error, 0 warnings"
                                                                          : "0 errors, 1 warning"));
        // Covers the two cases with links: neither the name of the file outside nor anything else
        // that contains this word may be printed.
        EXPECT_THAT(run.out, Not(HasSubstr("SECRET")));
        EXPECT_EQ(Snapshot(project), before) << "verify changed the project";
    }
    // Comes after the loop, so the cases this system can make have run by now. A failure among
    // them still counts, as GoogleTest reports a test that both failed and skipped as failed.
    if (leftOut) GTEST_SKIP() << "this system makes no symbolic links or FIFOs here";
}

// A data file whose permissions refuse it is of no use to any host: verify
// names it, whatever its listing shows.
TEST_F(QdprojVerify, DataFileThatCannotBeReadIsAnError) {
#if defined(_WIN32)
    GTEST_SKIP() << "file modes do not refuse reading here";
#else
    const std::string project = MakeSoundProject(folder_.path(), "P1");
    const std::string locked = project + "/Resource/Others/C1.MCM";
    // Opened to all first and then closed for one file: in the other order C1.MCM would become
    // readable again.
    OpenToAll(folder_.path());
    fs::permissions(locked, fs::perms::none);
    ToolRun run;
    // The helper returns false when it finds no user to run as whom file modes bind. A superuser
    // reads a file whatever its mode, so a run as such would find nothing wrong.
    if (!RunQdprojBoundByFileModes({"verify", project}, &run)) {
        GTEST_SKIP() << "no user here whom file modes bind";
    }
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The text after "cannot be read: " is left out of the comparison; only the code in
    // parentheses and the totals after it are fixed.
    EXPECT_THAT(run.out, HasSubstr(FindingStart("error", locked) + "cannot be read: "));
    EXPECT_THAT(run.out, HasSubstr("(unreadable-file)\n1 error, 0 warnings"));
#endif
}

// Jet files: a sound one reads through (its engine tables hold fields the
// reader leaves alone, which is no damage); in a damaged one the table that
// stops half-way is named.
TEST_F(QdprojVerify, JetDatabasesReadToTheEndOfEveryTable) {
    const std::string project = MakeSoundProject(folder_.path(), "P1");
    // The project already has a database, and copy_file would fail on it without
    // overwrite_existing.
    fs::copy_file(QD_EXAMPLES_DATA_DIR "/testV1997.mdb", project + Sep("/ProjectDB.mdb"),
                  fs::copy_options::overwrite_existing);
    ToolRun sound = Verify({folder_.path(), "P1"});
    EXPECT_EQ(sound.exitCode, 0) << sound.out;
    const std::string damaged = QD_JET_DATA_DIR "/damaged/j4-lval-selfloop-memo.mdb";
    // By now the sound file has been checked, so a missing test file skips only the damaged half.
    if (!fs::exists(damaged)) GTEST_SKIP() << "no Jet test files at " << QD_JET_DATA_DIR;
    fs::copy_file(damaged, project + Sep("/ProjectDB.mdb"), fs::copy_options::overwrite_existing);
    ToolRun run = Verify({folder_.path(), "P1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.out, HasSubstr(FindingStart("error", project + Sep("/ProjectDB.mdb")) +
                                   "table AllTypes does not read to its end: "));
    EXPECT_THAT(run.out, HasSubstr("(damaged-table)\n1 error, 0 warnings"));
}

// With --tool the rules of the named tool apply. The projects are bare folders with neither
// Project.inf nor ProjectDB.mdb, and the sound ones must still give no finding.
TEST_F(QdprojVerify, ToolProjects) {
    struct Case {
        const char* name;
        const char* tool;
        std::vector<std::pair<const char*, std::string>> files;  // relative path, bytes
        const char* fifo;                                        // relative path, or null
        const char* finding;  // the severity of the one finding, or null for none
        const char* path;
        const char* code;
    };
    // 68 bytes with a complete header, for files that are checked for one. The sound Birch project
    // passes with files of one byte, as does the .CQR part beside the device memory of the sound
    // Cedar project.
    const std::string full = DataFile("c", "body");
    // A finding may name a file that does not exist: for Birch, MBLOCK.BIN without MLADDERS.BIN is
    // an error at MLADDERS.BIN. For Cedar the part is named instead: MEM2.CQG is an orphan because
    // no MEM2.CDM stands beside it, whereas MEM.CQR has its MEM.CDM.
    const Case cases[] = {
        {"sound Maple project",
         "maple",
         {{"Resource/SYSTEM.mpm", full},
          {"Resource/POU/Body/MAIN.mpr", full},
          {"Resource/Others/DEV1.mdm", full}},
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"Maple without its program folder",
         "maple",
         {{"Resource/SYSTEM.mpm", full}, {"Resource/Others/DEV1.mdm", full}},
         nullptr,
         "error",
         "Resource/POU",
         "missing-folder"},
        {"Maple parameters where the tool does not read them",
         "maple",
         {{"Resource/POU/Body/MAIN.mpr", full}, {"Resource/Others/P.mpm", full}},
         nullptr,
         "warning",
         "Resource/Others/P.mpm",
         "wrong-folder"},
        {"Maple file of no Maple type",
         "maple",
         {{"Resource/POU/Body/MAIN.mpr", full}, {"Resource/Others/X.mfg", full}},
         nullptr,
         "warning",
         "Resource/Others/X.mfg",
         "not-tool-file"},
        {"sound Birch project",
         "birch",
         {{"MLADDERS.BIN", "p"}, {"MDETAIL.BIN", "d"}, {"SETUP.BIN", "s"}, {"D1.BDN", "m"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"Birch block program without its main program",
         "birch",
         {{"MBLOCK.BIN", "b"}, {"SETUP.BIN", "s"}},
         nullptr,
         "error",
         "MLADDERS.BIN",
         "missing-part"},
        {"Birch FIFO", "birch", {{"SETUP.BIN", "s"}}, "X.BDN", "error", "X.BDN", "special-file"},
        {"sound Cedar project",
         "cedar",
         {{"PLC1.CPR", full}, {"MEM.CDM", full}, {"MEM.CQR", "r"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"Cedar part without its device memory",
         "cedar",
         {{"PLC1.CPR", full}, {"MEM2.CQG", "g"}},
         nullptr,
         "warning",
         "MEM2.CQG",
         "orphan-part"},
        {"Cedar left-over temporary file",
         "cedar",
         {{"PLC1.CPR", full}, {".PLC1.CPR.0000002a.qdtmp", "half"}},
         nullptr,
         "warning",
         ".PLC1.CPR.0000002a.qdtmp",
         "leftover-temporary"},
        {"Cedar long name",
         "cedar",
         {{"PLC1.CPR", full}, {"ABCDEFGHI.CPR", full}},
         nullptr,
         "error",
         "ABCDEFGHI.CPR",
         "long-name"},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!SystemMakes(c.name)) {
            leftOut = true;
            continue;
        }
        TempFolder folder;
        const std::string project = folder.Join("T1");
        MakeFolders(project);
        // The paths hold folders such as Resource/POU/Body that nothing here makes beforehand;
        // WriteFile creates them. A layout folder exists in these projects only if one of the
        // files lies in it, which is how the Maple case comes to lack Resource/POU.
        for (const auto& [path, bytes] : c.files) WriteFile(project + Sep("/") + path, bytes);
        if (c.fifo != nullptr) MakeFifo(project + Sep("/") + c.fifo);
        ToolRun run = Verify({"--tool", c.tool, folder.path(), "T1"});
        // In a sound case path and code are null as well, so the loop must go on to the next case
        // before the checks below build strings from them.
        if (c.finding == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_THAT(run.out, HasSubstr("no findings: " + project));
            continue;
        }
        EXPECT_EQ(run.exitCode, std::string(c.finding) == "error" ? 1 : 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(FindingStart(c.finding, project + Sep(std::string("/") + c.path))));
        EXPECT_THAT(run.out, HasSubstr("(" + std::string(c.code) + ")\n"));
    }
    if (leftOut) GTEST_SKIP() << "this system makes no symbolic links or FIFOs here";
}

// Both forms of every path, each finding's keys, the counts; a folder given
// with the library's separator still prints in the system's form.
TEST_F(QdprojVerify, JsonGivesNativeAndLibraryPaths) {
    // One level deeper than in the other tests, so that the folder argument can hold a backslash
    // of its own.
    MakeSoundProject(folder_.Join("sub"), "P1");
    fs::remove(folder_.Join("sub/P1/Project.inf"));
    ToolRun run = Verify({folder_.path() + "\\sub", "P1", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // As JSON strings hold them.
    const std::string native = Json(folder_.Join("sub/P1"));
    // The library form keeps the folder as it was given and joins the rest with backslashes. On
    // POSIX a folder /tmp/x gives /tmp/x\sub\P1, where the slashes of the temporary folder stay.
    const std::string library = Json(folder_.path() + "\\sub\\P1");
    EXPECT_THAT(run.out, HasSubstr("{\"project\": {\"path\": \"" + native +
                                   "\", \"library_path\": \"" + library + "\"}, \"tool\": null,"));
    EXPECT_THAT(run.out, HasSubstr("{\"severity\": \"error\", \"code\": \"missing-marker\", "
                                   "\"path\": \"" +
                                   native + Json(Sep("/Project.inf")) + "\", \"library_path\": \"" +
                                   library + "\\\\Project.inf\", \"message\": \""));
    // Removing the marker leaves the count of files at 3, and the table is still read: an error in
    // one part does not stop the check of the others.
    EXPECT_THAT(run.out, HasSubstr("\"errors\": 1, \"warnings\": 0, \"files\": 3, \"tables\": 1}"));
}

// Draws the line between 2 and 1: a command line or path that cannot name a project exits with 2,
// while a well-formed path with no project behind it is a finding and exits with 1. The long path
// has 151 characters of folder before the name is added.
TEST_F(QdprojVerify, WrongCommandLinesAndImpossiblePathsExitWithTwo) {
    ExpectUsageError(Verify({}), "usage: qdproj verify [--tool TOOL] FOLDER NAME");
    ExpectUsageError(Verify({"/"}), "a project path needs a name");
    ExpectUsageError(Verify({"--tool", "oak", folder_.path(), "P1"}), "--tool is maple");
    ToolRun tooLong = Verify({"/" + std::string(150, 'f'), "P1"});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_THAT(tooLong.err, HasSubstr("DBERR_PATH_TOO_LONG"));
    ToolRun missing = Verify({folder_.path(), "Nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.out, HasSubstr("(missing-project)"));
}

// Two projects with equal contents, A and B, in one folder. Tests change only B, so A stays the
// known left side and each expected line reads from A to B.
class QdprojDiff : public ::testing::Test {
protected:
    void SetUp() override {
        from_ = MakeSoundProject(folder_.path(), "A");
        to_ = MakeSoundProject(folder_.path(), "B");
    }

    // Passes each project as a folder and a name; options go after them. EqualProjects covers the
    // forms in which a project is a single path.
    ToolRun Diff(std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"diff", folder_.path(), "A", folder_.path(), "B"};
        args.insert(args.end(), options.begin(), options.end());
        return RunQdproj(args);
    }

    TempFolder folder_;
    std::string from_;
    std::string to_;
};

TEST_F(QdprojDiff, EqualProjects) {
    ToolRun run = Diff();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "--- " + from_ + "\n+++ " + to_ + "\nno differences (3 files, 1 table)\n");
    // Each project as one path.
    EXPECT_EQ(RunQdproj({"diff", from_, to_}).out, run.out);
    // The forms may be mixed: three words are read here as one whole path and one folder with its
    // name.
    EXPECT_EQ(RunQdproj({"diff", from_, folder_.path(), "B"}).out, run.out);
}

TEST_F(QdprojDiff, EachChangeIsShownItemByItem) {
    // change gets the path of project B. lines holds pieces of the output that must appear, not
    // the whole of it, with forward slashes that are turned into the system's when compared.
    struct Case {
        const char* name;
        std::function<void(const std::string& to)> change;
        std::vector<std::string> lines;  // what the output must hold
    };
    // The same bytes as Resource/A.MPM in a sound project. A diff that followed the link would see
    // no difference, so the "removed" line expected for that case shows that a link does not count
    // as a data file.
    const std::string outside = folder_.Join("outside/A.MPM");
    WriteFile(outside, DataFile("parameters", "BODY"));
    const Case cases[] = {
        {"file added",
         [](const std::string& p) {
             WriteFile(p + Sep("/Resource/Others/NEW.MCM"), DataFile("", "12"));
         },
         {"added    Resource/Others/NEW.MCM (66 bytes)\n", "files: 1 added, 0 removed, 0 changed"}},
        {"file removed",
         [](const std::string& p) { fs::remove(p + Sep("/Resource/A.MPM")); },
         {"removed  Resource/A.MPM (68 bytes)\n"}},
        {"file replaced by a link to the same bytes",
         [&](const std::string& p) {
             fs::remove(p + Sep("/Resource/A.MPM"));
             fs::create_symlink(outside, p + Sep("/Resource/A.MPM"));
         },
         {"removed  Resource/A.MPM (68 bytes)\n"}},
        {"comment changed",
         [](const std::string& p) { WriteFile(p + Sep("/Resource/A.MPM"), DataFile("tuned", "BODY")); },
         {"changed  Resource/A.MPM\n           comment: \"parameters\" -> \"tuned\"\n"}},
        {"rest of the header changed",
         [](const std::string& p) {
             // Only the second and third of the four host bytes differ from HOST. Counted from 0
             // they are bytes 1-2, and comment and body stay equal.
             WriteFile(p + Sep("/Resource/A.MPM"), DataFile("parameters", "BODY", "HxxT"));
         },
         {"changed  Resource/A.MPM\n           header: bytes 1-2 differ\n"}},
        {"body changed, same size",
         [](const std::string& p) {
             // "LD X0" and "LD Y0" have five bytes each and part at index 3, counted from 0 within
             // the body, not from the start of the file.
             WriteFile(p + Sep("/Resource/POU/Body/MAIN.MPR"), DataFile("main program", "LD Y0"));
         },
         {"changed  Resource/POU/Body/MAIN.MPR\n"
          "           body: 5 bytes, first difference at byte 3\n"}},
        {"body grown",
         [](const std::string& p) {
             WriteFile(p + Sep("/Resource/Others/C1.MCM"), DataFile("comments", "C and more"));
         },
         {"changed  Resource/Others/C1.MCM\n           body: 1 -> 10 bytes\n"}},
        {"table added",
         [](const std::string& p) { RunSql(p + Sep("/ProjectDB.mdb"), "CREATE TABLE Tools (x TEXT)"); },
         {"table added    Tools (1 field, 0 rows)\n"}},
        {"table removed",
         [](const std::string& p) { RunSql(p + Sep("/ProjectDB.mdb"), "DROP TABLE Parts"); },
         {"table removed  Parts (2 fields, 3 rows)\n", "tables: 0 added, 1 removed, 0 changed"}},
        {"rows changed",
         [](const std::string& p) {
             // The row numbers are positions counted from 1. Row 2 differs in its name, and row 4
             // has no partner in A, which is shown as (none).
             RunSql(p + Sep("/ProjectDB.mdb"),
                    "UPDATE Parts SET name = 'NUT' WHERE id = 2;"
                    "INSERT INTO Parts VALUES (4, 'pin')");
         },
         {"table changed  Parts\n           rows: 3 -> 4\n"
          "           row 2: [2, \"nut\"] -> [2, \"NUT\"]\n"
          "           row 4: (none) -> [4, \"pin\"]\n"}},
        {"field added",
         [](const std::string& p) {
             RunSql(p + Sep("/ProjectDB.mdb"), "ALTER TABLE Parts ADD COLUMN weight REAL");
         },
         {"table changed  Parts\n           field added: weight Double 8\n"}},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!SystemMakes(c.name)) {
            leftOut = true;
            continue;
        }
        // Project B is built anew for each case because the case before has changed it. A is left
        // as SetUp made it, which the snapshot check confirms after each run.
        fs::remove_all(to_);
        to_ = MakeSoundProject(folder_.path(), "B");
        c.change(to_);
        // Covers the whole temporary folder: both projects and the file outside that the link
        // leads to.
        const auto before = Snapshot(folder_.path());
        ToolRun run = Diff();
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        // Both header lines must open the output; the position 0 makes rfind a test for the
        // prefix.
        EXPECT_EQ(run.out.rfind("--- " + from_ + "\n+++ " + to_ + "\n", 0), 0u) << run.out;
        // Item names come with the system's separators.
        for (const std::string& line : c.lines) EXPECT_THAT(run.out, HasSubstr(Sep(line)));
        EXPECT_EQ(Snapshot(folder_.path()), before) << "diff changed a project";
    }
    if (leftOut) GTEST_SKIP() << "this system makes no symbolic links or FIFOs here";
}

TEST_F(QdprojDiff, JsonNamesEveryChange) {
    // "BADY" has the size of "BODY" and differs at index 1, so the sizes stay at 4 and 68 and only
    // the offset tells of the change. The host bytes are untouched, hence the null header below.
    WriteFile(to_ + Sep("/Resource/A.MPM"), DataFile("tuned", "BADY"));
    RunSql(to_ + Sep("/ProjectDB.mdb"), "UPDATE Parts SET name = 'NUT' WHERE id = 2");
    ToolRun run = Diff({"--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // As JSON strings hold them.
    const std::string library = Json(folder_.path() + "\\B\\Resource\\A.MPM");
    // Each part is searched for on its own, so neither their order nor what stands between them is
    // checked. The spelling inside a part is exact, down to the blanks after colons and commas.
    const std::vector<std::string> parts = {
        "{\"from\": {\"path\": \"" + Json(from_) + "\", \"library_path\": \"" +
            Json(folder_.path() + "\\A") + "\"}",
        "{\"change\": \"changed\", \"name\": \"" + Json(Sep("Resource/A.MPM")) +
            "\", \"library_name\": \"Resource\\\\A.MPM\"",
        "\"to\": {\"path\": \"" + Json(to_ + Sep("/Resource/A.MPM")) + "\", \"library_path\": \"" +
            library + "\", \"size\": 68}",
        std::string("\"comment\": {\"from\": \"parameters\", \"to\": \"tuned\"}"),
        std::string("\"header\": null"),
        std::string("\"body\": {\"from_size\": 4, \"to_size\": 4, \"first_difference\": 1}"),
        std::string("\"database\": null"),
        std::string("{\"change\": \"changed\", \"table\": \"Parts\", \"fields\": [], "
                    "\"rows\": {\"from\": 3, \"to\": 3}, \"differing_rows\": 1, "
                    "\"first_differing_rows\": [{\"row\": 2, \"from\": [2, \"nut\"], "
                    "\"to\": [2, \"NUT\"]}]}"),
        std::string("\"equal\": false}"),
    };
    for (const std::string& part : parts) EXPECT_THAT(run.out, HasSubstr(part));
}

// A file that cannot be read is named, the rest still compared, and the exit
// status says the comparison is incomplete.
TEST_F(QdprojDiff, WhatCannotBeReadIsNotComparedAndExitsWithTwo) {
    // Two real differences, of which only this one can be seen once MAIN.MPR is held. Both files
    // must be written before the hold begins.
    WriteFile(to_ + Sep("/Resource/Others/C1.MCM"), DataFile("comments", "D"));
    WriteFile(to_ + Sep("/Resource/POU/Body/MAIN.MPR"), DataFile("main program", "LD Y0"));
    HeldByOtherProcess holder(to_ + Sep("/Resource/POU/Body/MAIN.MPR"));
    ASSERT_TRUE(holder.held());
    ToolRun run = Diff();
    // 2 wins over the 1 that the change in C1.MCM alone would give, so a caller can tell an
    // incomplete comparison from a complete one with differences.
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(Sep("unknown  Resource/POU/Body/MAIN.MPR: not compared, "
                                       "cannot be read: DBERR_FILE_NOT_FOUND")));
    EXPECT_THAT(run.out, HasSubstr(Sep("changed  Resource/Others/C1.MCM\n")));
}

// A data folder that is there but cannot be listed is not compared: its
// files are not counted as added or removed.
TEST_F(QdprojDiff, FolderThatCannotBeListedIsNotCompared) {
#if defined(_WIN32)
    GTEST_SKIP() << "file modes do not refuse listing here";
#else
    const std::string locked = to_ + "/Resource/Others";
    // Covers both projects and the folder above them, since the other user has to get through to
    // each. Only afterwards is the one folder in B closed.
    OpenToAll(folder_.path());
    fs::permissions(locked, fs::perms::none);
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = {"diff", from_, to_};
        if (std::string(format) == "json") args.push_back("--json");
        ToolRun run;
        // The first format already shows whether such a user exists; without one the test ends
        // here as skipped.
        if (!RunQdprojBoundByFileModes(args, &run)) {
            GTEST_SKIP() << "no user here whom file modes bind";
        }
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        // The two blanks belong to the start of an item line. The totals line holds "0 removed, ",
        // which must not be caught by this check.
        EXPECT_THAT(run.out, Not(HasSubstr("removed  ")));
        // C1.MCM can be read in A but not seen in B. Naming it at all would claim a difference
        // that nobody has established.
        EXPECT_THAT(run.out, Not(HasSubstr("C1.MCM")));
        if (std::string(format) == "json") {
            EXPECT_THAT(run.out, HasSubstr("{\"change\": \"not_compared\", \"folder\": true, "
                                           "\"name\": \"Resource/Others\", "));
        } else {
            EXPECT_THAT(run.out, HasSubstr("unknown  Resource/Others/: not compared, cannot be "
                                           "listed: "));
            EXPECT_THAT(run.out, HasSubstr("files: 0 added, 0 removed, 0 changed, 1 not compared"));
        }
    }
    // A folder that is missing holds nothing; verify is the one to name it.
    fs::permissions(locked, fs::perms::owner_all);
    // Needs the owner's rights given back on the line above, because remove_all must list the
    // folder to empty it. C1.MCM is now truly gone from B, so the comparison is complete and the
    // status is 1 instead of 2.
    fs::remove_all(locked);
    ToolRun missing = Diff();
    EXPECT_EQ(missing.exitCode, 1) << missing.out << missing.err;
    EXPECT_THAT(missing.out, HasSubstr("removed  Resource/Others/C1.MCM"));
#endif
}

// Names are shown as they are, escaped as every command escapes text: a
// backslash inside a name is no separator, controls and bytes of no
// character are \xNN; JSON gives the bytes in hex beside a name that is not
// text.
TEST_F(QdprojDiff, NamesAreShownAsTheyAre) {
#if defined(_WIN32)
    GTEST_SKIP() << "such names are POSIX's";
#else
    struct Case {
        const char* name;
        std::string file;  // in Resource/Others
        std::string shown;
        std::string json;  // the name field of JSON
    };
    const Case cases[] = {
        {"backslash", "A\\B.MCM", "Resource/Others/A\\\\B.MCM",
         "\"name\": \"Resource/Others/A\\\\B.MCM\", \"library_name\": "
         "\"Resource\\\\Others\\\\A\\\\B.MCM\""},
        {"C1 control",
         "\xc2\x9b"
         "2J.MCM",
         "Resource/Others/\\xc2\\x9b2J.MCM", "\"name\": \"Resource/Others/\\u009b2J.MCM\""},
        {"not UTF-8", "\xc0\xaf.MCM", "Resource/Others/\\xc0\\xaf.MCM",
         "\"name\": \"Resource/Others/\\ufffd\\ufffd.MCM\", \"library_name\": "
         "\"Resource\\\\Others\\\\\\ufffd\\ufffd.MCM\", \"name_bytes\": "
         "\"5265736f757263652f4f74686572732fc0af2e4d434d\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = to_ + "/Resource/Others/" + c.file;
        // An empty comment and a body of one byte make 64 + 1 = 65 bytes, the size expected below.
        WriteFile(file, DataFile("", "x"));
        ToolRun run = Diff();
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("added    " + c.shown + " (65 bytes)\n"));
        ToolRun json = Diff({"--json"});
        EXPECT_THAT(json.out, HasSubstr(c.json));
        // Project B is kept from case to case here, so the file must go before the next one is
        // added.
        fs::remove(file);
    }
#endif
}

// The same three changes are made twice: first to see that --quiet reports them by its exit status
// alone, then, after a check on equal projects, to see how --stat sums them up.
TEST_F(QdprojDiff, QuietAndStat) {
    WriteFile(to_ + Sep("/Resource/A.MPM"), DataFile("tuned", "BODY and more"));
    WriteFile(to_ + Sep("/Resource/Others/NEW.MCM"), DataFile("", "12"));
    RunSql(to_ + Sep("/ProjectDB.mdb"), "UPDATE Parts SET name = 'NUT' WHERE id = 2");
    for (const char* quiet : {"--quiet", "-q"}) {
        ToolRun run = Diff({quiet});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
    // Back to equal projects: silence with status 0 shows that the 1 above came from the
    // differences.
    fs::remove_all(to_);
    to_ = MakeSoundProject(folder_.path(), "B");
    EXPECT_EQ(Diff({"--quiet"}).exitCode, 0);
    WriteFile(to_ + Sep("/Resource/A.MPM"), DataFile("tuned", "BODY and more"));
    WriteFile(to_ + Sep("/Resource/Others/NEW.MCM"), DataFile("", "12"));
    RunSql(to_ + Sep("/ProjectDB.mdb"), "UPDATE Parts SET name = 'NUT' WHERE id = 2");
    ToolRun stat = Diff({"--stat"});
    EXPECT_EQ(stat.exitCode, 1);
    // Compared as a whole, so the order of the lines counts too. A.MPM grows from 64 + 4 to 64 +
    // 13 bytes, NEW.MCM has 64 + 2, and the updated row leaves the number of rows at 3.
    EXPECT_EQ(stat.out, "--- " + from_ + "\n+++ " + to_ + "\n" +
                            Sep("changed  Resource/A.MPM (68 -> 77 bytes)\n") +
                            Sep("added    Resource/Others/NEW.MCM (66 bytes)\n") +
                            "table changed  Parts (1 differing row, 3 -> 3 rows)\n"
                            "files: 1 added, 0 removed, 1 changed; tables: 0 added, 0 removed, "
                            "1 changed\n");
}

TEST_F(QdprojDiff, ProgressLineWhenAsked) {
    ToolRun quiet = Diff();
    EXPECT_EQ(quiet.err, "");  // no terminal, not asked
    // The progress goes to stderr, so that the result on stdout stays free of it. Both projects
    // are equal, which is why the status is 0.
    ToolRun run = Diff({"--progress"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("qdproj diff: 3 of 3 files"));
}

// A missing project is status 2 here, whereas verify reports it as a finding with status 1: for
// diff, 1 already means that the projects differ.
TEST_F(QdprojDiff, WrongCommandLinesAndMissingProjectsExitWithTwo) {
    ExpectUsageError(RunQdproj({"diff", folder_.path()}),
                     "usage: qdproj diff FOLDER1 NAME1 FOLDER2 NAME2");
    // --tool is an option qdproj knows from verify, so the message says that it does not apply to
    // diff, not that it is unknown.
    ExpectUsageError(RunQdproj({"diff", folder_.path(), "A", folder_.path(), "B", "--tool", "x"}),
                     "option --tool does not apply");
    ToolRun missing = RunQdproj({"diff", folder_.path(), "A", folder_.path(), "Nothing"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(missing.err, HasSubstr("DBProjectOpen: DBERR_FILE_OPEN"));
}

}  // namespace
}  // namespace qdprojectdb::testing
