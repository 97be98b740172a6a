// qdproj app-list, app-read and app-write on small projects of the three
// tools made by hand: what is listed, the files of an item, round trips.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

using ::testing::HasSubstr;

// A file whose bytes 4 to 35 hold the comment, as the Maple and Cedar tools
// keep it.
std::string WithComment(const std::string& comment, const std::string& rest = "") {
    // The result has the comment at offset 4 and the rest at offset 36. The resize pads a short
    // comment with blanks and would cut one over 32 bytes. WithComment("memory", "cdm") is 36 + 3
    // = 39 bytes, the size that the JSON listing of MEM.CDM expects.
    std::string bytes = "HEAD" + comment;
    bytes.resize(36, ' ');
    return bytes + rest;
}

// The names of a listing table, line by line, without heading and count.
std::vector<std::string> ListedNames(const std::string& table) {
    // Without a line break find gives npos, and npos + 1 wraps to 0. The loop then finds no line
    // end either, so an empty output yields an empty list and not a crash.
    std::vector<std::string> names;
    size_t start = table.find('\n') + 1;
    for (size_t end = table.find('\n', start); end != std::string::npos;
         start = end + 1, end = table.find('\n', start)) {
        const std::string line = table.substr(start, end - start);
        // A line with no further line break behind it is the last one, the count. The check has to
        // come before push_back, or "4 files" would be taken for a file named "4".
        if (table.find('\n', end + 1) == std::string::npos) break;  // the count
        // The name ends at the first blank, so this works just for file names without blanks, as
        // all names in these projects are.
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// GoogleTest makes a new fixture and runs SetUp for each test, so the three projects are there in
// full even for the tests that write into them. The tests state sizes and listings of these files,
// so a change in SetUp has to be followed there.
class QdprojApp : public ::testing::Test {
protected:
    void SetUp() override {
        // Maple: three resource folders; the extension gives the type.
        const std::string maple = folder_.Join("M1/Resource/");
        WriteFile(maple + "DATA.mpm", WithComment("parameters", "p"));
        WriteFile(maple + "POU/Body/MAIN.mpr", WithComment("main program", "main"));
        // The hyphen (0x2d) sorts before the dot (0x2e), which is why the listing test expects
        // MAIN-SFC.mfp ahead of MAIN.mpr in this folder.
        WriteFile(maple + "POU/Body/MAIN-SFC.mfp", WithComment("sfc"));
        WriteFile(maple + "Others/DEV1.mdm", WithComment("device memory", "mem"));
        // This file and README must stay out of the listing: one has an extension that is not
        // listed, the other has none at all.
        WriteFile(maple + "Others/SKIP.mfg", "not a Maple file");
        WriteFile(maple + "Others/README", "no dot");
        // Birch: one flat folder of fixed names; companion files are not listed.
        const std::string birch = folder_.Join("B1/");
        WriteFile(birch + "MLADDERS.BIN", "ladder");
        // This companion is absent from the listing but comes back as entry 1 when the Birch
        // program is read. No memo file is made, so that entry 2 of the same item is a missing
        // one.
        WriteFile(birch + "MDETAIL.BIN", "detail");
        WriteFile(birch + "SETUP.BIN", "setup");
        WriteFile(birch + "X.BDN", "device");
        WriteFile(birch + "OTHER.DAT", "not Birch");
        // Cedar: one flat folder; a device memory item is four files.
        const std::string cedar = folder_.Join("C1/");
        WriteFile(cedar + "PLC1.CPR", WithComment("cedar program", "cpr"));
        // Only two of the four files of the MEM item exist. The read test needs the other two
        // missing, and the write test checks that one of them is still missing afterwards.
        WriteFile(cedar + "MEM.CDM", WithComment("memory", "cdm"));
        WriteFile(cedar + "MEM.CQR", "cqr");
    }

    ToolRun Run(std::vector<std::string> args) { return RunQdproj(args); }

    TempFolder folder_;
};

TEST_F(QdprojApp, ListShowsTheToolsFilesWithTypesAndComments) {
    struct Case {
        const char* tool;
        const char* project;
        std::vector<std::string> names;
        // The blanks inside and around the text belong to the check: they tie the type number, the
        // type name and the sub-type to their columns.
        const char* line;  // one whole row of the table
    };
    // Names are expected folder by folder for Maple (Resource, POU/Body, Others) and sorted by
    // name within a folder, not in the order in which SetUp wrote them.
    const Case cases[] = {
        {"maple",
         "M1",
         {"DATA.mpm", "MAIN-SFC.mfp", "MAIN.mpr", "DEV1.mdm"},
         " 1 program               1  "},
        {"birch",
         "B1",
         {"MLADDERS.BIN", "SETUP.BIN", "X.BDN"},
         "X.BDN          4 device memory   "},
        {"cedar", "C1", {"MEM.CDM", "PLC1.CPR"}, "PLC1.CPR       1 program               0  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolRun run = Run({"app-list", c.tool, folder_.path(), c.project});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ListedNames(run.out), c.names) << run.out;
        EXPECT_THAT(run.out, HasSubstr(c.line));
        // The line break in front makes the number match as a whole: for Maple "\n4 files\n" would
        // not accept "14 files".
        EXPECT_THAT(run.out,
                    ::testing::EndsWith("\n" + std::to_string(c.names.size()) + " files\n"));
    }
    ToolRun maple = Run({"app-list", "MAPLE", folder_.path(), "M1"});  // any case
    EXPECT_THAT(maple.out, HasSubstr("13 SFC program"));
    // The size 40 is the 36 bytes up to the end of the comment plus the four bytes "main". The
    // comment has to end at the line break, without the blanks that pad it in the file.
    EXPECT_THAT(maple.out, ::testing::ContainsRegex("MAIN.mpr .* 40  main program\n"));

    ToolRun json = Run({"app-list", "cedar", folder_.path(), "C1", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // nameBytes gives the bytes of the name in hexadecimal, two digits for a byte, so seven bytes
    // make 14 digits.
    EXPECT_THAT(json.out, HasSubstr("{\"name\": \"MEM.CDM\", \"nameBytes\": \"4d454d2e43444d\", "
                                    "\"type\": 4, \"typeName\": \"device "
                                    "memory\", \"subType\": 0, "));
    EXPECT_THAT(json.out, HasSubstr("\"size\": 39, \"comment\": \"memory\", "));
}

TEST_F(QdprojApp, ReadWritesEachFileOfTheItemIntoTheFolder) {
    struct Case {
        const char* name;
        // The loop takes these by index: item[0] is the tool and item[4] the sub-type, so the
        // order is fixed.
        std::vector<std::string> item;  // tool, project, data name, type, sub-type
        // The expected content by entry number. An empty string stands for a companion that is
        // missing in the project; an empty output file is still expected for it, so that the later
        // entries keep their numbers.
        std::vector<std::string> files;
    };
    // The first two cases leave the data name empty, so the item is found by type and sub-type
    // alone: Maple 1/1 gives MAIN.mpr and not the SFC program. The last two name the item without
    // its extension, which then follows from the type.
    const Case cases[] = {
        {"Maple program by sub-type",
         {"maple", "M1", "", "1", "1"},
         {WithComment("main program", "main")}},
        {"Birch program, memo missing",
         {"birch", "B1", "", "1", "1"},
         {"ladder", "detail", "", "setup"}},
        {"Cedar device memory, two companions missing",
         {"cedar", "C1", "MEM", "4", "0"},
         {WithComment("memory", "cdm"), "cqr", "", ""}},
        {"hex type", {"maple", "M1", "DEV1", "0x4", "0"}, {WithComment("device memory", "mem")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tool and type together give each case its own folder, such as out/maple1 and
        // out/maple0x4. With a shared folder, files of an earlier case would upset the check below
        // that no further file exists.
        const std::string out = folder_.Join(std::string("out/") + c.item[0] + c.item[3]);
        ToolRun run = Run({"app-read", c.item[0], folder_.path(), c.item[1], c.item[2], c.item[3],
                           c.item[4], "-o", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string want = "ENTRY        SIZE  FILE\n";
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string path = out + Sep("/") + std::to_string(i) + ".bin";
            EXPECT_EQ(ReadFile(path), c.files[i]) << path;
            char line[64];
            // The widths repeat those of the tool's table. Two numbers of at most 20 digits and
            // four blanks make 44 characters, so 64 bytes are enough.
            std::snprintf(line, sizeof line, "%-5zu  %10zu  ", i, c.files[i].size());
            want += line + path + "\n";
        }
        EXPECT_EQ(run.out, want);
        // With four entries the files are 0.bin to 3.bin, and 4.bin must not exist: the tool may
        // not write more entries than the table reports.
        EXPECT_FALSE(PathExists(out + Sep("/") + std::to_string(c.files.size()) + ".bin"));
    }
}

TEST_F(QdprojApp, WrittenItemsReadBackAndDashLeavesAnEntryAlone) {
    const std::string in = folder_.Join("in/");
    // The explicit length 3 is needed because the bytes start with a NUL, which would otherwise
    // end the string at once. The file is 36 + 3 = 39 bytes, the size in the table below.
    WriteFile(in + "program", WithComment("new program", std::string("\0\xff\x01", 3)));
    WriteFile(in + "cdm", "new cdm");
    WriteFile(in + "cqg", "new cqg");

    ToolRun maple =
        Run({"app-write", "maple", folder_.path(), "M1", "PROG", "1", "0", in + "program"});
    ASSERT_EQ(maple.exitCode, 0) << maple.err;
    EXPECT_EQ(maple.out, "ENTRY        SIZE  FROM\n0              39  " + in + "program\n");
    EXPECT_EQ(ReadFile(folder_.Join("M1/Resource/POU/Body/PROG.mpr")), ReadFile(in + "program"));
    // The name carries its extension this time, while the write gave the bare PROG. Both must lead
    // to the same file.
    ToolRun back = Run({"app-read", "maple", folder_.path(), "M1", "PROG.mpr", "1", "0", "-o",
                        folder_.Join("back")});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ReadFile(folder_.Join("back/0.bin")), ReadFile(in + "program"));

    // Three arguments for an item of four files: the dash skips entry 1, and entry 3 is not given
    // at all. Neither may be changed or created, as the last four checks show.
    ToolRun cedar = Run(
        {"app-write", "cedar", folder_.path(), "C1", "MEM", "4", "0", in + "cdm", "-", in + "cqg"});
    ASSERT_EQ(cedar.exitCode, 0) << cedar.err;
    EXPECT_EQ(cedar.out, "ENTRY        SIZE  FROM\n0               7  " + in +
                             "cdm\n1               -  (left alone)\n2               7  " + in +
                             "cqg\n");
    EXPECT_EQ(ReadFile(folder_.Join("C1/MEM.CDM")), "new cdm");
    EXPECT_EQ(ReadFile(folder_.Join("C1/MEM.CQR")), "cqr");
    EXPECT_EQ(ReadFile(folder_.Join("C1/MEM.CQG")), "new cqg");
    EXPECT_FALSE(PathExists(folder_.Join("C1/MEM.CQJ")));
}

TEST_F(QdprojApp, LibraryFailuresPrintTheirCodes) {
    const std::string one = folder_.Join("one.bin");
    WriteFile(one, "1");
    const std::string out = folder_.Join("out");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Each text is the whole of stderr: the library call, the name of the code and its value.
    // Where the system gives a cause, the path and the message follow. In the last case the name
    // alone has 150 bytes, so the joined path is over the limit however short the temporary
    // folder's path is.
    const Case cases[] = {
        {"type Maple does not have",
         {"app-read", "maple", folder_.path(), "M1", "X", "9", "0", "-o", out},
         "qdproj: DBApplicationProjectRead: DBERR_BAD_DATA_TYPE (0x03010015)\n"},
        {"sub-type out of range",
         {"app-read", "birch", folder_.path(), "B1", "", "3", "4", "-o", out},
         "qdproj: DBApplicationProjectRead: DBERR_BAD_SUB_TYPE (0x03010016)\n"},
        {"extension of another type",
         {"app-read", "cedar", folder_.path(), "C1", "MEM.CPR", "4", "0", "-o", out},
         "qdproj: DBApplicationProjectRead: DBERR_BAD_FILE_NAME (0x0301000c)\n"},
        {"missing first file",
         {"app-read", "cedar", folder_.path(), "C1", "NONE", "1", "0", "-o", out},
         "qdproj: DBApplicationProjectRead: DBERR_FILE_NOT_FOUND (0x03010006): " +
             folder_.Join("C1/NONE.CPR") + ": No such file or directory\n"},
        {"more files than the item has",
         {"app-write", "maple", folder_.path(), "M1", "PROG", "1", "0", one, one},
         "qdproj: DBApplicationProjectWrite: DBERR_BUFFER_SIZE (0x03010003)\n"},
        {"path over 150 bytes",
         {"app-list", "maple", folder_.path(), std::string(150, 'n')},
         "qdproj: DBApplicationProjectOpen: DBERR_PATH_TOO_LONG (0x03010013)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // Checked after all cases, because a refused call must fail before it creates anything. This
    // includes the write with one file too many, whose first file would have been a valid
    // PROG.mpr.
    EXPECT_FALSE(PathExists(out));
    EXPECT_FALSE(PathExists(folder_.Join("M1/Resource/POU/Body/PROG.mpr")));
}

TEST_F(QdprojApp, WrongCommandLinesAreUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* err;
    };
    // F, N, D and the like name nothing that exists. The expected messages are about the
    // arguments, so these have to be checked before a project is opened. 65536 and 0x100 (256) are
    // each one above the largest value allowed.
    const Case cases[] = {
        {"unknown tool", {"app-list", "oak", "F", "N"}, "TOOL is maple, birch or cedar, not 'oak'"},
        {"read without -o",
         {"app-read", "maple", "F", "N", "D", "1", "0"},
         "-o DIR names the folder for the files"},
        {"type not a number",
         {"app-read", "maple", "F", "N", "D", "one", "0", "-o", "d"},
         "TYPE is a number from 0 to 65535, not 'one'"},
        {"type too large",
         {"app-write", "maple", "F", "N", "D", "65536", "0", "f"},
         "TYPE is a number from 0 to 65535, not '65536'"},
        {"sub-type too large",
         {"app-write", "maple", "F", "N", "D", "1", "0x100", "f"},
         "SUBTYPE is a number from 0 to 255, not '0x100'"},
        {"write without files",
         {"app-write", "maple", "F", "N", "D", "1", "0"},
         "usage: qdproj app-write TOOL FOLDER NAME DATANAME TYPE SUBTYPE FILE..."},
        {"list with --mode",
         {"app-list", "maple", "F", "N", "--mode", "1"},
         "option --mode does not apply to this command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUsageError(Run(c.args), c.err);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
