// qdproj read, write, list and count: the bytes of data items through the
// two-call size protocol, listings of hand-made files, and the failures.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"
#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

using ::testing::HasSubstr;

// A 64-byte data file header: four host bytes, the comment blank-padded to
// 32 bytes, and 28 host bytes.
std::string Header(const std::string& comment) {
    // The length 4 is given so that exactly the host bytes are taken, without a closing NUL. With
    // the comment "a" the sum is 4 + 1 + 31 blanks + 28 = 64; a comment over 32 bytes would be cut
    // by the resize.
    std::string header = std::string("\x01\x02\x03\x04", 4) + comment;
    header.resize(36, ' ');
    // The host bytes are neither NUL nor blank, and so differ from the header that a body write
    // gives a new file. A test can tell a header that was kept from one that was made anew.
    header += std::string(28, '\x7e');
    return header;
}

// The local time of t, as the listing shows it.
std::string LocalTime(std::time_t t) {
    // The result points to storage that later calls of localtime overwrite, so it is used up right
    // here. It may be null for a time that cannot be represented; the text then stays empty.
    const std::tm* local = std::localtime(&t);  // the tests run in one thread
    char text[32] = "";
    if (local != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
// with the wrong file time.
void SetModified(const std::string& path, std::time_t t) {
    ASSERT_TRUE(platform::test_support::SetModificationTime(path, static_cast<int64_t>(t))) << path;
}

// Gives each test a project P1 with its folders in place. project_ is the path of the project
// itself and is used to look at files directly, past the tool under test.
class QdprojData : public ::testing::Test {
protected:
    void SetUp() override { project_ = MakeProjectLayout(folder_.path(), "P1"); }

    // Puts the project behind the command name, so {"read", "X"} becomes read FOLDER P1 X. The
    // list must hold at least the command, or begin() + 1 would lie past the end. Tests of other
    // projects or other forms of the command line call RunQdproj themselves.
    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {folder_.path(), "P1"});
        return RunQdproj(args);
    }

    TempFolder folder_;
    std::string project_;
};

TEST_F(QdprojData, WrittenBytesReadBackExactly) {
    // Every byte value, so that nothing on the way treats the data as text.
    std::string body;
    // 512 bytes are the values 0 to 255 twice over, with NUL, line feed and carriage return among
    // them.
    for (int i = 0; i < 512; ++i) body += static_cast<char>(i & 0xff);
    const std::string whole = Header("whole file") + body;
    // What a body write puts in front of a new file.
    const std::string newHeader =
        std::string(4, '\0') + std::string(32, ' ') + std::string(28, '\0');
    // A case writes through one data path and reads through another, so that it also shows how
    // All, Header and Body divide the same file.
    struct Case {
        const char* name;
        const char* writePath;
        std::string bytes;
        const char* readPath;
        std::string want;
        const char* onDisk;  // where the file lies in the project
        std::string wantOnDisk;
    };
    // The whole file has 64 + 512 = 576 bytes, of which Body returns the last 512 and Header the
    // first 64. A body written to a new file gets a blank header in front, so an empty body still
    // leaves a file of 64 bytes. The single token lies in the project folder itself and gets no
    // header.
    const Case cases[] = {
        {"all, then the body", "Parameter!All!DATA1.MPM", whole, "Parameter!Body!DATA1.MPM", body,
         "Resource/DATA1.MPM", whole},
        {"all, then the header", "DeviceComment!All!C1.MCM", whole, "DeviceComment!Header!C1.MCM",
         Header("whole file"), "Resource/Others/C1.MCM", whole},
        {"body of a new file", "Program!Body!MAIN.MPR", body, "Program!All!MAIN.MPR",
         newHeader + body, "Resource/POU/Body/MAIN.MPR", newHeader + body},
        {"single token", "NOTES.BIN", body, "NOTES.BIN", body, "NOTES.BIN", body},
        {"empty body", "Trace!Body!T.MGT", "", "Trace!Body!T.MGT", "", "Resource/Others/T.MGT",
         newHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = folder_.Join("input.bin");
        WriteFile(input, c.bytes);
        ToolRun write = Run({"write", c.writePath, input});
        ASSERT_EQ(write.exitCode, 0) << write.err;
        // The number is that of the input, not the size of the resulting file: a 512-byte body is
        // reported as 512 although the new file has 576 bytes.
        EXPECT_EQ(write.out,
                  std::to_string(c.bytes.size()) + " bytes written to " + c.writePath + "\n");
        // The file is compared directly as well, since a write and a read that are wrong in the
        // same way would agree with each other.
        EXPECT_EQ(ReadFile(project_ + Sep("/") + c.onDisk), c.wantOnDisk);

        // Without -o the bytes themselves go to stdout, so no report line may be mixed into them.
        // With -o, further down, stdout holds just the report.
        ToolRun read = Run({"read", c.readPath});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.err, "");
        EXPECT_EQ(read.out, c.want);

        const std::string output = folder_.Join("output.bin");
        ToolRun toFile = Run({"read", c.readPath, "-o", output});
        EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
        EXPECT_EQ(toFile.out, std::to_string(c.want.size()) + " bytes read into " + output + "\n");
        EXPECT_EQ(ReadFile(output), c.want);
    }
}

TEST_F(QdprojData, WriteTakesStdinWithoutFileOrWithDash) {
    // Run cannot be used here because it passes no input, so the folder and P1 are spelled out.
    ToolRun omitted = RunQdprojWithInput({"write", folder_.path(), "P1", "Parameter!All!A.MPM"},
                                         Header("from stdin") + "1");
    ASSERT_EQ(omitted.exitCode, 0) << omitted.err;
    EXPECT_EQ(ReadFile(project_ + Sep("/Resource/A.MPM")), Header("from stdin") + "1");

    ToolRun dash =
        RunQdprojWithInput({"write", folder_.path(), "P1", "Parameter!Body!A.MPM", "-"}, "22");
    ASSERT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_EQ(dash.out, "2 bytes written to Parameter!Body!A.MPM\n");
    // The body write replaces "1" by "22" and keeps the header that the first write stored.
    EXPECT_EQ(ReadFile(project_ + Sep("/Resource/A.MPM")), Header("from stdin") + "22");
}

TEST_F(QdprojData, FailuresPrintTheCodeAndChangeNothing) {
    // Several failing commands below aim at this file, so it is compared after each case. A write
    // that started before its arguments were checked would show here.
    WriteFile(project_ + Sep("/Resource/KEEP.MPM"), Header("kept") + "body");
    const std::string shortInput = folder_.Join("short.bin");
    // One byte less than the 64 of a header, so that the write of a header is refused for its
    // size.
    WriteFile(shortInput, std::string(63, 'h'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The call named in the message differs: some reads fail in QDProjectReadAt, while the unknown
    // operation is reported by DBProjectRead. ABCDEFGHI.MPM has 9 + 1 + 3 = 13 bytes. Only the
    // missing file has a path and a system message behind its code.
    const Case cases[] = {
        {"missing file",
         {"read", "Parameter!Body!NONE.MPM"},
         "qdproj: QDProjectReadAt: DBERR_FILE_NOT_FOUND (0x03010006): " + project_ +
             Sep("/Resource/NONE.MPM: No such file or directory\n")},
        {"file shorter than its header",
         {"read", "Parameter!Body!SHORT.MPM"},
         "qdproj: QDProjectReadAt: DBERR_FILE_TOO_SHORT (0x03010007)\n"},
        {"unknown operation",
         {"read", "Parameter!Frob!KEEP.MPM"},
         "qdproj: DBProjectRead: DBERR_BAD_DATA_PATH (0x03010004)\n"},
        {"name of 13 bytes",
         {"read", "Parameter!All!ABCDEFGHI.MPM"},
         "qdproj: QDProjectReadAt: DBERR_NAME_TOO_LONG (0x03010005)\n"},
        {"token of 256 bytes",
         {"read", "Parameter!All!" + std::string(256, 'x')},
         "qdproj: QDProjectReadAt: SIL_TOO_LONG (0x00000001)\n"},
        {"name reaching out of the folder",
         {"write", "Parameter!All!../KEEP.MPM", shortInput},
         "qdproj: DBProjectWrite: DBERR_BAD_FILE_NAME (0x0301000c)\n"},
        {"header of 63 bytes",
         {"write", "Parameter!Header!KEEP.MPM", shortInput},
         "qdproj: DBProjectWrite: DBERR_BUFFER_SIZE (0x03010003)\n"},
        {"body of a Project file",
         {"write", "Project!Body!KEEP.MPM", shortInput},
         "qdproj: DBProjectWrite: DBERR_BAD_DATA_PATH (0x03010004)\n"},
        {"list is read-only",
         {"write", "Parameter!List", shortInput},
         "qdproj: DBProjectWrite: DBERR_BAD_DATA_PATH (0x03010004)\n"},
    };
    // Ten bytes cannot hold the 64-byte header, so there is no place where a body could begin. The
    // cases hold only the name, so it is enough that the file exists before the loop.
    WriteFile(project_ + Sep("/Resource/SHORT.MPM"), std::string(10, 's'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(project_ + Sep("/Resource/KEEP.MPM")), Header("kept") + "body");
    }
    // Seen from the Resource folder, ../KEEP.MPM would be this file in the project folder.
    EXPECT_FALSE(PathExists(folder_.Join("P1/KEEP.MPM")));
}

TEST_F(QdprojData, ProjectThatDoesNotOpenFailsEveryCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {"read", "Parameter!All!A.MPM"},
        {"write", "Parameter!All!A.MPM", "-"},
        {"list", "Parameter"},
        {"count", "Parameter"},
        {"delete", "Parameter!All!A.MPM"},
    };
    // The project folder exists but has no Project.inf, so the open fails on that file and not on
    // a missing folder.
    MakeFolders(folder_.Join("NoInf/Resource"));
    // Taken by value, because the folder and the name are inserted into the list, and commands is
    // const.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.insert(args.begin() + 1, {folder_.path(), "NoInf"});
        ToolRun run = RunQdproj(args);
        EXPECT_EQ(run.exitCode, 1);
        // One text serves all five commands: each must open the project first and stop there,
        // whatever its other arguments are.
        EXPECT_EQ(run.err, "qdproj: DBProjectOpen: DBERR_FILE_OPEN (0x03010002): " +
                               folder_.Join("NoInf/Project.inf") + ": No such file or directory\n");
        EXPECT_EQ(run.out, "");
    }
    // The write in the list names A.MPM in a folder that does exist, so only the failed open keeps
    // the file from being made.
    EXPECT_FALSE(PathExists(folder_.Join("NoInf/Resource/A.MPM")));
}

TEST_F(QdprojData, HostFilesThatCannotBeUsedFailWithoutTouchingTheProject) {
    // The message names the host file and no library call or code, which sets this failure apart
    // from those of the project.
    ToolRun missing = Run({"write", "Parameter!All!A.MPM", folder_.Join("missing.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "qdproj: " + folder_.Join("missing.bin") +
                               ": cannot be opened: No such file or directory\n");
    EXPECT_FALSE(PathExists(project_ + Sep("/Resource/A.MPM")));

    // The data file has to exist so that the read itself succeeds and only the output can fail.
    WriteFile(project_ + Sep("/Resource/A.MPM"), Header("a"));
    ToolRun intoFolder = Run({"read", "Parameter!All!A.MPM", "-o", folder_.path()});
    EXPECT_EQ(intoFolder.exitCode, 1);
    // Just the start of the message is compared; the system's reason for not creating a file over
    // a folder is left open.
    EXPECT_THAT(intoFolder.err, HasSubstr("qdproj: " + folder_.path() + ": cannot be created"));
}

TEST_F(QdprojData, ListShowsHandMadeFilesAndCountAgrees) {
    const std::string resource = project_ + Sep("/Resource/");
    // 64 header bytes and five of body give the size 69 in the listing.
    WriteFile(resource + "DATA1.MPM", Header("first parameters") + "12345");
    // The length 10 keeps the two NULs: "tab", the tab, "here" and 2 make 10. The shown comment
    // ends before them, while commentBytes carries them and the blanks of the padding after them.
    WriteFile(resource + "DATA2.MPM", Header(std::string("tab\there\0\0", 10)));
    WriteFile(resource + "SHORT.MPM", "abc");  // no room for a comment: blank
    // Its header is well formed, so only the extension can keep it out of the list and of the
    // count of 3.
    WriteFile(resource + "OTHER.TXT", Header("not a parameter file"));
    const std::time_t modified = 1700000000;  // an even second: FAT time keeps two-second steps
    for (const char* name : {"DATA1.MPM", "DATA2.MPM", "SHORT.MPM"}) {
        SetModified(resource + name, modified);
    }
    // Taking the write permission away adds the letter R and the bit 0x01: 0x20 becomes 0x21,
    // which is the 33 in the JSON.
    ASSERT_TRUE(platform::test_support::SetOwnerWritable(resource + "DATA2.MPM", false));
    // Worked out in the local time zone, as the listing does it, so that the expected text holds
    // in whichever zone the tests run.
    const std::string when = LocalTime(modified);

    ToolRun list = Run({"list", "Parameter"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.err, "");
    // The whole table is compared, so column widths count as well. The tab shows as \x09 and
    // cannot shift the columns, and the row with a blank comment ends right after its size.
    EXPECT_EQ(list.out,
              "NAME          TYPE                     ATTRIBUTES  MODIFIED                   SIZE"
              "  COMMENT\n"
              "DATA1.MPM      2 parameter             A     0x20  " +
                  when +
                  "          69  first parameters\n"
                  "DATA2.MPM      2 parameter             RA    0x21  " +
                  when +
                  "          64  tab\\x09here\n"
                  "SHORT.MPM      2 parameter             A     0x20  " +
                  when +
                  "           3\n"
                  "3 files\n");

    ToolRun json = Run({"list", "Parameter", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("{\"name\": \"DATA2.MPM\", \"nameBytes\": "
                                    "\"44415441322e4d504d\", \"type\": 2, \"typeName\": "
                                    "\"parameter\", \"entry\": \"file\", \"attributes\": 33, "
                                    "\"attributeLetters\": \"RA\", "));
    EXPECT_THAT(json.out,
                HasSubstr("\"modified\": \"" + when +
                          "\", \"size\": 64, \"comment\": "
                          "\"tab\\u0009here\", \"commentBytes\": \"7461620968657265000020"));
    // rfind with position 0 looks only at the start of the text, so this checks that the output
    // begins with the opening bracket on a line of its own.
    EXPECT_EQ(json.out.rfind("[\n", 0), 0u);

    ToolRun count = Run({"count", "Parameter"});
    EXPECT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(count.out, "3\n");
    EXPECT_EQ(Run({"count", "DeviceComment"}).out, "0\n");
    ToolRun empty = Run({"list", "DeviceComment", "--json"});
    // An empty list is a bracket pair on one line, unlike the form with a line break checked
    // above.
    EXPECT_EQ(empty.out, "[]\n");
    EXPECT_THAT(Run({"list", "DeviceComment"}).out, ::testing::EndsWith("COMMENT\n0 files\n"));
}

TEST_F(QdprojData, ProjectListingCoversTheThreeResourceFolders) {
    // The expected order A, P, C follows the folders (Resource, POU/Body, Others) and not the
    // alphabet. B.TXT and README have no extension of a data file and are left out.
    WriteFile(project_ + Sep("/Resource/A.MPM"), Header("a"));
    WriteFile(project_ + Sep("/Resource/B.TXT"), Header("b"));
    WriteFile(project_ + Sep("/Resource/POU/Body/P.MPR"), Header("p"));
    WriteFile(project_ + Sep("/Resource/POU/Body/README"), Header("r"));
    WriteFile(project_ + Sep("/Resource/Others/C.MCM"), Header("c"));
    ToolRun json = Run({"list", "Project", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    std::vector<std::string> names;
    // The searched text is nine characters long, so a hit at 3 means a name that starts at 12 and
    // runs to the next quote. The quote right after "name" keeps nameBytes from matching. A name
    // with an escaped quote would be cut, but none is used here.
    for (size_t at = json.out.find("\"name\": \""); at != std::string::npos;
         at = json.out.find("\"name\": \"", at + 1)) {
        names.push_back(json.out.substr(at + 9, json.out.find('"', at + 9) - at - 9));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.MPM", "P.MPR", "C.MCM"}));
    // The type comes from the single file: under the kind Project, P.MPR is still a program of
    // type 1.
    EXPECT_THAT(json.out, HasSubstr("\"name\": \"P.MPR\", \"nameBytes\": \"502e4d5052\", "
                                    "\"type\": 1, \"typeName\": \"program\""));
    EXPECT_EQ(Run({"count", "Project"}).out, "3\n");
}

// Each form of the command line reaches the same call: a project as FOLDER
// NAME or as one path, an output file in every form getopt_long takes.
TEST_F(QdprojData, EveryFormOfTheCommandLineReachesTheSameCall) {
    WriteFile(project_ + Sep("/Resource/A.MPM"), Header("a") + "body");
    const std::string path = project_;  // FOLDER/NAME as one path
    const std::string out = folder_.Join("out.bin");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string wantOut;  // of stdout; for reads into a file, of the file
    };
    // The output of the plain form is the measure for the others. The check that A.MPM is in it
    // matters, because two forms that both print nothing would also be equal.
    const std::string listing = Run({"list", "Parameter"}).out;
    ASSERT_THAT(listing, HasSubstr("A.MPM"));
    const Case cases[] = {
        {"list, two words", {"list", folder_.path(), "P1", "Parameter"}, listing},
        {"list, one path", {"list", path, "Parameter"}, listing},
        {"list, one path with a trailing separator",
         {"list", path + Sep("/"), "Parameter"},
         listing},
        {"count, one path, kind in any case", {"count", path, "parameter"}, "1\n"},
        {"read -o FILE", {"read", path, "Parameter!Body!A.MPM", "-o", out}, "body"},
        {"read -oFILE", {"read", path, "Parameter!Body!A.MPM", "-o" + out}, "body"},
        {"read --output=FILE", {"read", "--output=" + out, path, "Parameter!Body!A.MPM"}, "body"},
        {"read --out FILE (a prefix)",
         {"read", path, "Parameter!Body!A.MPM", "--out", out},
         "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the output file exists decides below what is compared. A file left by the case
        // before would hide that an option was ignored, so it is removed first; that there may be
        // none yet does no harm.
        std::remove(out.c_str());
        ToolRun run = RunQdproj(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A case with an output file is judged by the file, the others by stdout. If -o were
        // ignored, stdout would be compared and would still match the body, so this line alone
        // does not prove that the file was written.
        EXPECT_EQ(PathExists(out) ? ReadFile(out) : run.out, c.wantOut);
    }
    // write PROJECT DATAPATH FILE and write FOLDER NAME DATAPATH have three
    // words alike: a word that names a project folder is the one path.
    const std::string input = folder_.Join("in.bin");
    WriteFile(input, "new");
    // The first word is the project folder itself, so the third is the input file. In the call
    // after it the first word is only the parent folder, so P1 is the name and the body comes from
    // stdin.
    ToolRun write = RunQdproj({"write", path, "Parameter!Body!A.MPM", input});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(ReadFile(project_ + Sep("/Resource/A.MPM")), Header("a") + "new");
    ToolRun fromStdin =
        RunQdprojWithInput({"write", folder_.path(), "P1", "Parameter!Body!A.MPM"}, "in");
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(ReadFile(project_ + Sep("/Resource/A.MPM")), Header("a") + "in");
}

// --quiet leaves out the lines that only report success; failures still
// say why.
TEST_F(QdprojData, QuietLeavesOutSuccessLines) {
    const std::string input = folder_.Join("in.bin");
    WriteFile(input, Header("q") + "1");
    // The order matters: Q1 has to be created before it is opened, Q.MPM has to be written into P1
    // before it is read and copied, and the delete of Q1 comes last since the copy needs it.
    const std::vector<std::vector<std::string>> commands = {
        {"create", folder_.Join("Q1")},
        {"open", folder_.Join("Q1")},
        {"write", project_, "Parameter!All!Q.MPM", input},
        {"read", project_, "Parameter!All!Q.MPM", "-o", folder_.Join("out.bin")},
        {"copy", folder_.path(), "P1", "Parameter!All!Q.MPM", folder_.path(), "Q1"},
        {"delete", folder_.Join("Q1")},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        // The option stands ahead of the command name here; the failing command below uses the
        // short form -q in the same place.
        args.insert(args.begin(), "--quiet");
        ToolRun quiet = RunQdproj(args);
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
    }
    // The counterpart without the option: it shows that create does print a line, so that the
    // empty output above means something.
    ToolRun loud = RunQdproj({"create", folder_.Join("Q2")});
    EXPECT_THAT(loud.out, HasSubstr("DBProjectCreate: DBERR_NONE (0x00000000)\n"));
    ToolRun failed = RunQdproj({"-q", "open", folder_.Join("Nothing")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_THAT(failed.err, HasSubstr("DBProjectOpen: DBERR_FILE_OPEN"));
}

// A FIFO or device node is listed and counted by the library as a data file
// of size 0; the listing says it is none.
TEST_F(QdprojData, ListMarksEntriesThatAreNoRegularFiles) {
    // Where the system has no FIFOs the entry cannot be made, so the test is skipped and not
    // failed.
    if (!platform::test_support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    WriteFile(project_ + Sep("/Resource/A.MPM"), Header("a"));
    ASSERT_TRUE(platform::test_support::MakeFifo(project_ + Sep("/Resource/PIPE.MPM")));
    ToolRun table = Run({"list", "Parameter"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    // The size column holds a dash in place of the 0 that the library gives, and the remark takes
    // the place of a comment.
    EXPECT_THAT(table.out,
                ::testing::ContainsRegex(
                    "PIPE.MPM .* +-  \\(no regular file: a FIFO, device node or socket\\)\n"));
    EXPECT_THAT(table.out, HasSubstr("\n2 files (1 no regular file)\n"));
    ToolRun json = Run({"list", "Project", "--json"});
    // The type still follows from the extension, parameter for .MPM; it is the field entry that
    // tells the FIFO ("other") from the data file ("file").
    EXPECT_THAT(json.out,
                HasSubstr("\"name\": \"PIPE.MPM\", \"nameBytes\": \"504950452e4d504d\", "
                          "\"type\": 2, \"typeName\": \"parameter\", \"entry\": \"other\""));
    EXPECT_THAT(json.out,
                HasSubstr("\"name\": \"A.MPM\", \"nameBytes\": \"412e4d504d\", \"type\": 2, "
                          "\"typeName\": \"parameter\", \"entry\": \"file\""));
}

TEST_F(QdprojData, WrongCommandLinesAreUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A part of the message is enough: the kinds case ends at a comma in the middle of the
        // list.
        const char* err;
    };
    // F and N name no project, so these errors have to come before the open. The order of the
    // checks shows as well: with --json=1 the kind K is unknown too, yet the option is what is
    // reported.
    const Case cases[] = {
        {"read without data path",
         {"read", "F"},
         "usage: qdproj read FOLDER NAME DATAPATH [-o FILE]"},
        {"read -o without file", {"read", "F", "N", "P", "-o"}, "option -o needs a value"},
        {"read --json",
         {"read", "F", "N", "P", "--json"},
         "option --json does not apply to this command"},
        {"write with two files",
         {"write", "F", "N", "P", "a", "b"},
         "usage: qdproj write FOLDER NAME DATAPATH [FILE|-]"},
        {"list without kind", {"list", "F"}, "usage: qdproj list FOLDER NAME KIND [--json]"},
        {"list --json=1", {"list", "F", "N", "K", "--json=1"}, "option --json takes no value"},
        // The library lists a word that is no kind as the Others folder's
        // files; qdproj says what the kinds are.
        {"list of no kind",
         {"list", "F", "N", "Programs"},
         "unknown kind 'Programs'; the kinds are Project, Program, Parameter, DeviceComment,"},
        {"count of no kind", {"count", "F/N", "Bogus"}, "unknown kind 'Bogus'; the kinds are"},
        {"unknown option", {"list", "F", "N", "Program", "-x"}, "unknown option -x"},
        {"count --json",
         {"count", "F", "N", "K", "--json"},
         "usage: qdproj count FOLDER NAME KIND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RunQdproj is called directly because the number of words is itself under test; Run would
        // add two and turn a command that is too short into a valid one.
        ExpectUsageError(RunQdproj(c.args), c.err);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
