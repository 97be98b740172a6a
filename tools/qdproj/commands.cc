// The command table: what qdproj can do, and the help it shows for each.
#include "commands.h"

namespace qdproj {

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> table = {
        {"open", "FOLDER NAME", "open a project and report the outcome",
         "Opens the project NAME inside FOLDER on a new handle (ObjectNew,\n"
         "DBProjectOpen), prints the outcome and the project path that the handle\n"
         "holds, and closes it again (DBProjectClose). The project folder needs a\n"
         "file named Project.inf; nothing else is looked at. Paths may use / or \\.\n"
         "A failed open still prints the path that was tried.\n",
         2, 2, RunOpen},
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
