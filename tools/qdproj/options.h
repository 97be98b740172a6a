// The command line of qdproj, read as getopt_long reads one: options and
// words in any order, "--" ending the options, long options as --name VALUE
// or --name=VALUE (a unique prefix of the name will do), short ones as
// -o VALUE or -oVALUE, flags clustered (-qh). And the one rule by which a
// project is named: FOLDER NAME, or the one path FOLDER/NAME.
#ifndef QDPROJ_OPTIONS_H_
#define QDPROJ_OPTIONS_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qdproj {

struct KnownOption {
    const char* name;  // "--output"
    char shortName;    // 'o', or '\0'
    bool takesValue;
};

struct ParsedLine {
    std::vector<std::pair<std::string, std::string>> options;  // by long name, as given
    std::vector<std::string> words;                            // the rest, in order
};

// Splits args (without the program's name) into options and words. "-"
// alone is a word. False, with the message in *error ("unknown option -x",
// "option --output needs a value", "option --json takes no value", "option
// --p is ambiguous: --password, --progress"), on a wrong option.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                  ParsedLine* parsed, std::string* error);

// Where a command takes projects as FOLDER NAME pairs: the index of each
// pair's FOLDER among its arguments as written in the two-word form.
// Each pair may be given as one path instead; ExpandProjects rewrites args
// into the two-word form. Of the readings whose argument count lies in
// [minArgs, maxArgs], the only one is taken; where several fit, a word that
// names a project folder (isProject) is read as one path, any other as the
// FOLDER of a pair. Where none fits, args stay as they are (their count is
// wrong). False when a word read as one path names no project ("/").
bool ExpandProjects(const std::vector<int>& pairs, int minArgs, int maxArgs,
                    const std::function<bool(const std::string&)>& isProject,
                    std::vector<std::string>* args);

// A project's one path split into FOLDER and NAME at its last separator
// ('/', and '\' on Windows), trailing separators left off: "/srv/plc/P1"
// gives "/srv/plc" and "P1", "P1" gives "." and "P1" (on Windows "C:\P1"
// gives "C:\" and "P1"). False for a path
// without a name ("/", "").
bool SplitProjectPath(const std::string& path, std::string* folder, std::string* name);

}  // namespace qdproj

#endif  // QDPROJ_OPTIONS_H_
