// The reading of qdproj's command line.
#include "options.h"

#include <algorithm>

namespace qdproj {
namespace {

// The long options that name starts, or the one it is exactly.
std::vector<const KnownOption*> MatchLong(const std::string& name,
                                          const std::vector<KnownOption>& known) {
    std::vector<const KnownOption*> found;
    for (const KnownOption& option : known) {
        if (name == option.name) return {&option};
        if (std::string(option.name).compare(0, name.size(), name) == 0) found.push_back(&option);
    }
    return found;
}

const KnownOption* MatchShort(char letter, const std::vector<KnownOption>& known) {
    for (const KnownOption& option : known) {
        if (option.shortName != '\0' && option.shortName == letter) return &option;
    }
    return nullptr;
}

bool IsSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The index among the written args of each pair's first word, for a reading
// in which bit k of onePath tells that pair k is one path.
std::vector<size_t> PairPositions(const std::vector<int>& pairs, unsigned onePath) {
    std::vector<size_t> positions;
    size_t shift = 0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        positions.push_back(static_cast<size_t>(pairs[k]) - shift);
        if ((onePath >> k) & 1u) ++shift;
    }
    return positions;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                  ParsedLine* parsed, std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed->words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const std::vector<const KnownOption*> found = MatchLong(name, known);
            if (found.empty()) {
                *error = "unknown option " + name;
                return false;
            }
            if (found.size() > 1) {
                *error = "option " + name + " is ambiguous:";
                for (const KnownOption* option : found) *error += std::string(" ") + option->name;
                return false;
            }
            const KnownOption& option = *found.front();
            std::string value;
            if (!option.takesValue) {
                if (equals != std::string::npos) {
                    *error = std::string("option ") + option.name + " takes no value";
                    return false;
                }
            } else if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = std::string("option ") + option.name + " needs a value";
                return false;
            }
            parsed->options.emplace_back(option.name, value);
            continue;
        }
        // A cluster of short options; one that takes a value takes the rest.
        for (size_t j = 1; j < arg.size(); ++j) {
            const KnownOption* option = MatchShort(arg[j], known);
            if (option == nullptr) {
                *error = std::string("unknown option -") + arg[j];
                return false;
            }
            if (!option->takesValue) {
                parsed->options.emplace_back(option->name, "");
                continue;
            }
            std::string value;
            if (j + 1 < arg.size()) {
                value = arg.substr(j + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = std::string("option -") + arg[j] + " needs a value";
                return false;
            }
            parsed->options.emplace_back(option->name, value);
            break;
        }
    }
    return true;
}

bool SplitProjectPath(const std::string& path, std::string* folder, std::string* name) {
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    if (end == 0) return false;
    size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    *name = path.substr(start, end - start);
    if (start == 0) {
        *folder = ".";
        return true;
    }
    size_t folderEnd = start;
    while (folderEnd > 1 && IsSeparator(path[folderEnd - 1])) --folderEnd;
#if defined(_WIN32)
    // "C:" alone names the drive's current folder; "C:\" its root.
    if (folderEnd == 2 && path[1] == ':') folderEnd = 3;
#endif
    *folder = path.substr(0, folderEnd);
    return true;
}

bool ExpandProjects(const std::vector<int>& pairs, int minArgs, int maxArgs,
                    const std::function<bool(const std::string&)>& isProject,
                    std::vector<std::string>* args) {
    const unsigned readings = 1u << pairs.size();
    std::vector<unsigned> fitting;
    for (unsigned reading = 0; reading < readings; ++reading) {
        int count = static_cast<int>(args->size());
        for (size_t k = 0; k < pairs.size(); ++k) count += (reading >> k) & 1u;
        if (count < minArgs || count > maxArgs) continue;
        // Every pair's first word must be there, and a pair of words whole.
        const std::vector<size_t> positions = PairPositions(pairs, reading);
        bool present = true;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const size_t needed = positions[k] + (((reading >> k) & 1u) ? 1 : 2);
            present = present && needed <= args->size();
        }
        if (present) fitting.push_back(reading);
    }
    if (fitting.empty()) return true;  // the count is wrong either way: its check says so
    unsigned chosen = fitting.front();
    if (fitting.size() > 1) {
        // Several fit: what lies on the disk decides, pair by pair.
        unsigned preferred = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const size_t at = PairPositions(pairs, preferred)[k];
            if (at < args->size() && isProject((*args)[at])) preferred |= 1u << k;
        }
        chosen =
            std::find(fitting.begin(), fitting.end(), preferred) != fitting.end()
                ? preferred
                : (std::find(fitting.begin(), fitting.end(), 0u) != fitting.end() ? 0u : chosen);
    }
    const std::vector<size_t> positions = PairPositions(pairs, chosen);
    // From the right, so that earlier positions stay where they are.
    for (size_t k = pairs.size(); k-- > 0;) {
        if (((chosen >> k) & 1u) == 0) continue;
        std::string folder, name;
        if (!SplitProjectPath((*args)[positions[k]], &folder, &name)) return false;
        (*args)[positions[k]] = folder;
        args->insert(args->begin() + static_cast<std::ptrdiff_t>(positions[k]) + 1, name);
    }
    return true;
}

}  // namespace qdproj
