// The command table: what qdproj can do, and the help it shows for each.
#include "commands.h"

namespace qdproj {
namespace {

// Equals 1048576 and serves as the upper count of app-write, whose FILE list has no fixed end; the
// lower count there is 7, the six fixed arguments and one FILE. Being an ordinary number, it can
// be compared like any other maximum, with no special value for "unlimited".
constexpr int kAnyNumber = 1 << 20;  // more arguments than any shell passes

}  // namespace

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> table = {
        {"open", "FOLDER NAME", "open a project and report the outcome",
         "Opens the project NAME inside FOLDER on a new handle (ObjectNew,\n"
         "DBProjectOpen), prints the outcome and the project path that the handle\n"
         "holds, and closes it again (DBProjectClose). The project folder needs a\n"
         "file named Project.inf; nothing else is looked at. Paths may use / or \\.\n"
         "A failed open still prints the path that was tried.\n",
         2, 2, RunOpen},
        {"create", "FOLDER NAME", "create a new project and report the outcome",
         "Creates the project NAME inside FOLDER (DBProjectCreate): the folder\n"
         "FOLDER/NAME with an empty Project.inf, the folders Resource,\n"
         "Resource/POU/Body and Resource/Others, and the project database\n"
         "ProjectDB.mdb, copied from the template of the registry's InstallPath\n"
         "(ProjectDataBase/ProjectDB.mdb) or made new when there is none. Missing\n"
         "folders of FOLDER are made too. Prints the outcome, the project path and\n"
         "the database path, then closes the project. A folder that already holds\n"
         "a project is refused, DBERR_ALREADY_EXISTS (0x03010008).\n",
         2, 2, RunCreate},
        {"copy", "SRCFOLDER SRCNAME DATAPATH DSTFOLDER DSTNAME [--mode 0|1|2]",
         "copy a data file, or a whole project, to another project",
         "Copies from the project SRCFOLDER/SRCNAME to DSTFOLDER/DSTNAME\n"
         "(DBProjectCopy); neither needs to be open. DATAPATH chooses what:\n"
         "KIND!OP!FILE copies the data file FILE of KIND (the operation word is not\n"
         "looked at) into the same kind's folder of the destination, which must\n"
         "exist; 'Project' or any single token copies the whole project.\n"
         "  --mode 1  copy only what is not there yet: an existing destination file,\n"
         "            or a destination that holds a ProjectDB.mdb, is\n"
         "            DBERR_ALREADY_EXISTS (0x03010008) (the default)\n"
         "  --mode 2  copy, overwriting\n"
         "  --mode 0  copy nothing; tell whether the destination is there: a file that\n"
         "            is there is DBERR_ALREADY_EXISTS, one that is not DBERR_NOT_FOUND;\n"
         "            a project that is there DBERR_ALREADY_EXISTS, one that is not\n"
         "            DBERR_COPY\n"
         "Prints the outcome and the two folders the copy worked between.\n",
         5, 5, RunCopy, "--mode"},
        {"delete", "FOLDER NAME [DATAPATH]", "delete a whole project, or one of its data files",
         "Without DATAPATH, removes the project FOLDER/NAME with its resource folders\n"
         "(DBProjectDelete). With DATAPATH, opens the project and removes what the\n"
         "data path names (DBDataDelete): KIND!OP!FILE the data file FILE of KIND;\n"
         "'Project!All' or any single token the whole project. A file that cannot\n"
         "be removed (missing, held by another program, read-only) is\n"
         "DBERR_REMOVE (0x0301000a).\n",
         2, 3, RunDelete},
        {"read", "FOLDER NAME DATAPATH [-o FILE]", "read a data item's bytes",
         "Opens the project FOLDER/NAME and reads DATAPATH (DBProjectRead), first\n"
         "for the size, then into a buffer of that size, and writes the bytes to\n"
         "FILE (-o FILE, --output FILE) or to stdout. DATAPATH is KIND!OP!FILE with\n"
         "OP Header (the 64-byte header), Body (what follows it) or All (the whole\n"
         "file), or a single token: the whole file of that name in the project\n"
         "folder. KIND is Project, Program, Parameter, DeviceComment, DeviceMemory,\n"
         "DeviceInitialValue, SamplingTrace, StatusLatch, ProgramTrace, SFCTrace,\n"
         "Generic, Other or Trace. With -o it prints how many bytes it wrote.\n"
         "  qdproj read /srv/plc P1 'Parameter!Body!DATA1.MPM' -o data1.body\n",
         3, 3, RunRead, "--output"},
        {"write", "FOLDER NAME DATAPATH [FILE|-]", "write a data item's bytes",
         "Opens the project FOLDER/NAME and writes the bytes of FILE, or of stdin\n"
         "without FILE or with '-', to DATAPATH (DBProjectWrite). Header writes the\n"
         "first 64 bytes over the file's header (FILE must hold 64 bytes at least),\n"
         "Body replaces what follows the header (a new file gets a header of\n"
         "zeros with a blank comment), All makes the file exactly the bytes given;\n"
         "a single token writes the whole file in the project folder. Missing\n"
         "folders are made. Prints how many bytes it handed over.\n"
         "  printf 'parameters' | qdproj write /srv/plc P1 'Parameter!Body!DATA1.MPM'\n",
         3, 4, RunWrite},
        {"list", "FOLDER NAME KIND [--json]", "list the data files of a kind",
         "Opens the project FOLDER/NAME and lists the data files of KIND\n"
         "(DBProjectRead of KIND!List). A table: name, type (code and word), the\n"
         "file attributes (R read-only, H hidden, S system, D folder, A archive, and\n"
         "their hex value), the time of the last write (local time), the size and\n"
         "the comment of the file's header (trailing blanks and NULs left off;\n"
         "bytes that are neither printable ASCII nor UTF-8 shown as \\xNN, a\n"
         "backslash as \\\\); a last line counts the files. An entry that is no\n"
         "regular file (a FIFO or device node, which the listing gives as a file\n"
         "of size 0) shows '-' as its size and says so, and the last line counts\n"
         "those apart. KIND Project lists the three resource folders together; a\n"
         "word that is no kind is a usage error that lists the kinds.\n"
         "  --json  one JSON object per file, with the raw values too: the name's\n"
         "          bytes in hex (nameBytes), entry (file, or other for a FIFO or\n"
         "          device), attributes, fileDate and fileTime as stored, and the\n"
         "          32 comment bytes in hex (commentBytes)\n",
         3, 3, RunList, "--json"},
        {"count", "FOLDER NAME KIND", "count the data files of a kind",
         "Opens the project FOLDER/NAME and prints how many data files KIND holds\n"
         "(DBProjectRead of KIND!Count): the number of files that list shows.\n"
         "A word that is no kind is a usage error that lists the kinds.\n",
         3, 3, RunCount},
        {"verify", "[--tool TOOL] FOLDER NAME [--json] [--strict]",
         "check a project, or a tool's project",
         "Checks the project FOLDER/NAME and prints one line per finding: its\n"
         "severity, the path and what is wrong; a last line counts them. It only\n"
         "looks: nothing is written, and no link is followed.\n"
         "Errors: the marker Project.inf or the database ProjectDB.mdb missing or\n"
         "not a file; a folder of the layout (Resource, Resource/POU,\n"
         "Resource/POU/Body, Resource/Others) missing or not a folder; a data file\n"
         "shorter than its 64-byte header, with a name of more than 12 bytes, or\n"
         "that its data path cannot read;\n"
         "a symbolic link, device node, FIFO or socket anywhere in the project; a\n"
         "database that does not open, or a table of it that does not read to its\n"
         "end. Warnings: a file whose extension gives no known type, a file the\n"
         "listings leave out (no .MPM in Resource, a name beginning with '.'), a\n"
         "file or folder outside the layout, a temporary file\n"
         "(.NAME.XXXXXXXX.qdtmp) left by an interrupted write, a single-token file\n"
         "shorter than 64 bytes.\n"
         "  --tool TOOL  check the project of TOOL (maple, birch or cedar) instead:\n"
         "               Maple's folders Resource, Resource/POU/Body and\n"
         "               Resource/Others, the files each tool lists and the parts\n"
         "               of its data items (Birch block programs need MLADDERS.BIN\n"
         "               and SETUP.BIN; Cedar's .CQR, .CQG, .CQJ need their .CDM)\n"
         "  --json       {\"project\", \"tool\", \"findings\": [{severity, code, path,\n"
         "               library_path, message}], \"errors\", \"warnings\", \"files\",\n"
         "               \"tables\"}\n"
         "  --strict     warnings fail too\n"
         "With --quiet only the findings are printed.\n"
         "Exit status: 0 without errors (warnings alone pass unless --strict), 1\n"
         "with any, 2 for a wrong command line or a folder and name that form no\n"
         "project path.\n",
         2, 2, RunVerify, "--tool --json --strict"},
        {"diff", "FOLDER1 NAME1 FOLDER2 NAME2 [--json|--stat] [--progress]",
         "show what differs between two projects",
         "Compares the project FOLDER1/NAME1 with FOLDER2/NAME2 item by item: the\n"
         "data files of the project folder, Resource, Resource/POU/Body and\n"
         "Resource/Others that were added, removed or changed (the comment, the\n"
         "rest of the 64-byte header, the body, with sizes; files of equal size\n"
         "are read and compared, of different sizes only their headers), then the\n"
         "tables of ProjectDB.mdb that were added, removed or changed (fields,\n"
         "row counts and the first differing rows, the engine's own tables left\n"
         "out). Paths are shown inside the projects, names as they are. A data\n"
         "folder that is there but cannot be listed is not compared. Nothing is\n"
         "written and no link is followed: links and other entries are verify's\n"
         "business.\n"
         "  --json      {\"from\", \"to\", \"files\": [...], \"database\", \"tables\":\n"
         "              [...], \"equal\"}; see the manual page\n"
         "  --stat      one line per file and table, without the lines of detail\n"
         "  --progress  show the count of compared files on stderr even when it is no\n"
         "              terminal (on a terminal runs of 2000 files or more show it)\n"
         "  --quiet     print nothing: the exit status tells\n"
         "Exit status: 0 when equal, 1 when they differ, 2 for a wrong command line\n"
         "or when something could not be compared (a project that does not open, a\n"
         "folder, file or database that cannot be read).\n",
         4, 4, RunDiff, "--json --stat --progress"},
        {"app-list", "TOOL FOLDER NAME [--json]", "list the files of a tool's project",
         "Opens the project FOLDER/NAME of TOOL (maple, birch or cedar) on a handle\n"
         "(DBApplicationProjectOpen), lists its files (DBApplicationProjectFileListRead,\n"
         "for the count, then the records) and closes it. The table gives name,\n"
         "type (code and word), sub-type, time of the last write, size and comment;\n"
         "files that are not the tool's are left out. --json as for list, with\n"
         "subType in place of the attributes.\n",
         3, 3, RunAppList, "--json"},
        {"app-read", "TOOL FOLDER NAME DATANAME TYPE SUBTYPE -o DIR",
         "read a data item of a tool's project into files",
         "Reads the data item DATANAME of type TYPE and sub-type SUBTYPE from the\n"
         "project FOLDER/NAME of TOOL (DBApplicationProjectRead: the number of its\n"
         "files, then their sizes, then their bytes) and writes entry i into\n"
         "DIR/i.bin, making DIR when missing. Prints entry, size and file of each.\n"
         "An optional companion file that is missing comes back with size 0.\n"
         "Give '' as DATANAME where the type ignores it. TYPE and SUBTYPE are\n"
         "numbers (decimal or 0x-hex): the type codes that app-list shows.\n"
         "  qdproj app-read maple /srv/maple M1 '' 1 1 -o main   # MAIN.mpr\n",
         6, 6, RunAppRead, "--output"},
        {"app-write", "TOOL FOLDER NAME DATANAME TYPE SUBTYPE FILE...",
         "write a data item of a tool's project from files",
         "Writes the data item DATANAME of type TYPE and sub-type SUBTYPE into the\n"
         "project FOLDER/NAME of TOOL (DBApplicationProjectWrite), entry i from the\n"
         "i-th FILE, in the order that app-read gives them; '-' leaves its entry's\n"
         "file as it is. More files than the item has are DBERR_BUFFER_SIZE\n"
         "(0x03010003), and nothing is written. Prints entry, size and file of each.\n",
         7, kAnyNumber, RunAppWrite},
        {"table", "DBFILE TABLE [--csv|--json] [--password PWD]",
         "print the fields and rows of a database table",
         "Opens TABLE of the database file DBFILE as a read-only snapshot and prints\n"
         "its fields (name and type) and every row. A DBFILE that is absolute, or\n"
         "that names a file of the current folder, or that holds a separator, is\n"
         "opened as it stands (QDDatabase::OpenDatabase, then\n"
         "QDDatabaseRecordSnp::OpenTable); a bare name of no file here lies in\n"
         "the project database folder, the registry's InstallPath followed by\n"
         "ProjectDataBase/ (QDDatabaseSnpTable::InitDatabaseSnpTable). SQLite files and Jet files "
         "(.mdb of\n"
         "Jet 3 and Jet 4) are read alike. TABLE may also be an SQL query, one\n"
         "statement that changes nothing ('SELECT Name FROM Devices WHERE Id > 3').\n"
         "The table shows the names, the types and the rows in columns cut at 40\n"
         "characters (--max-width N; 0 cuts nothing), NULL as (null); a last line\n"
         "counts the rows. Types: Boolean,\n"
         "Byte, Integer, Long, Currency, Single, Double, Date, Binary, Text,\n"
         "LongBinary, Memo, GUID, BigInt, Decimal.\n"
         "Text shows printable, as list shows comments.\n"
         "  --csv           the names as the first line, then one line per row; every\n"
         "                  byte as it is, a field quoted (RFC 4180) when it holds a\n"
         "                  comma, a quote, a control character such as NUL or a line\n"
         "                  break, or a blank at an end; NULL is an empty field\n"
         "  --separator C   C between the CSV fields in place of ',' (one byte; \\t or\n"
         "                  tab for a tab)\n"
         "  --header, --no-header\n"
         "                  with or without the names (and types) over the rows of\n"
         "                  the CSV or the table (with, unless told)\n"
         "  --json          {\"table\", \"fields\": [{name, type, typeName}],\n"
         "                  \"rows\": [[...]]} with integers, doubles and booleans\n"
         "                  bare, NULL as null; as strings: currency (four decimals)\n"
         "                  and decimals (every digit), exact; a double that is no\n"
         "                  finite number as \"Infinity\", \"-Infinity\" or \"NaN\";\n"
         "                  dates as text, binary values in hex. Text is its\n"
         "                  characters, controls as \\u00NN, a byte that is not\n"
         "                  UTF-8 as \\ufffd\n"
         "  --json-rows objects|arrays\n"
         "                  each row as an array of its values (the default) or as\n"
         "                  an object of the field names and values\n"
         "  --password PWD  the database password, handed to the open as \";PWD=PWD\"\n"
         "                  (QDDatabase::OpenDatabase, also for a relative DBFILE)\n"
         "A file that does not open (missing, damaged, or a wrong or missing\n"
         "password) is DBERR_DB_OPEN (0x03ff0004); a table or query that does not,\n"
         "DBERR_DB_RECORDSET_OPEN (0x03ff0009).\n",
         2, 2, RunTable,
         "--csv --json --password --separator --header --no-header --json-rows --max-width"},
        {"tables", "DBFILE [--password PWD]", "list the tables of a database",
         "Opens the database file DBFILE (found as table finds it: a bare name of\n"
         "no file here in the project database folder) and prints the names of its\n"
         "tables in the order\n"
         "the database keeps them, the engine's own marked, and their number.\n"
         "--password PWD as for table.\n",
         1, 1, RunTables, "--password"},
        {"schema", "DBFILE [TABLE] [--sql] [--password PWD]",
         "print the fields and indexes of the tables of a database",
         "Opens the database file DBFILE (found as table finds it: a bare name of\n"
         "no file here in the project database folder) and prints each of its tables,\n"
         "the engine's own left out, in the order that tables gives them, or only\n"
         "TABLE: the table's name, then a line per field with its name, its type,\n"
         "its size (bytes of fixed types, characters of Text, 0 for Memo and\n"
         "LongBinary), a Decimal's (precision,scale), and autonumber, required and\n"
         "the default where the file holds them (a Jet file in the column\n"
         "properties of its catalog), then a line per index with its\n"
         "name, its key fields in order (desc for descending ones) and primary,\n"
         "unique, required and ignore-nulls; a last line counts the tables.\n"
         "  --sql           print CREATE TABLE and CREATE INDEX statements for SQLite\n"
         "                  instead: \"qdproj schema --sql F | sqlite3 new.db\" makes an\n"
         "                  empty copy whose fields read back with the same types\n"
         "  --password PWD  as for table\n",
         1, 2, RunSchema, "--password --sql"},
        {"exec", "DBFILE SQL [--password PWD]", "change the rows of a database with a statement",
         "Opens the database file DBFILE to change it and runs SQL, one INSERT,\n"
         "UPDATE or DELETE statement, all or nothing (on a SQLite file any\n"
         "statements), then prints how many rows it changed. Tables of a Jet\n"
         "file are not made, altered or dropped. A statement that fails or is\n"
         "refused (bad SQL, a unique key or a required field, a read-only file)\n"
         "is DBERR_WRITE (0x0301000e), with the engine's cause, and changes\n"
         "nothing.\n"
         "  --password PWD  the database password of a Jet file that has one\n",
         2, 2, RunExec, "--password"},
        {"lex", "DATAPATH", "split a data path into its tokens",
         "Splits DATAPATH as the data operations do (QDStringSIL) and prints its\n"
         "form as number and name (1 SQL, 2 list, 3 single), then the tokens, one\n"
         "to a line and numbered from 1. An SQL statement has no tokens.\n"
         "A text of 512 bytes or more, a token of 256 bytes or more and a 101st\n"
         "token are failures, printed as the lexer's code.\n"
         "Quote the data path for the shell: qdproj lex 'Parameter!Body!DATA1.MPM'\n",
         1, 1, RunLex},
        {"reg get", "KEY NAME", "print a registry value",
         "Prints the string value NAME of KEY under HKEY_LOCAL_MACHINE\n"
         "(QDRegistryGetValue). Keys are written with backslashes and without the\n"
         "hive: 'SOFTWARE\\Example\\CurrentVersion'. A key or value that is not\n"
         "there is ERROR_FILE_NOT_FOUND (0x00000002).\n",
         2, 2, RunRegGet},
        {"reg set", "KEY NAME VALUE", "write a registry value",
         "Writes the string value NAME=VALUE under KEY in HKEY_LOCAL_MACHINE\n"
         "(QDRegistrySetValue), making the key, and the file, when missing.\n",
         3, 3, RunRegSet},
        {"reg delete", "KEY [NAME]", "remove a registry value, or a whole key",
         "Removes the value NAME of KEY (QDRegistryDeleteValue); without NAME,\n"
         "removes KEY with all its values (QDRegistryDeleteKey). Something that\n"
         "was not there is ERROR_FILE_NOT_FOUND (0x00000002).\n",
         1, 2, RunRegDelete},
    };
    return table;
}

}  // namespace qdproj
