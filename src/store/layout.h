// The layout of a project folder, in one place: the folders inside it, the
// files that mark it as a project, the 13 kinds with the folder and the
// listing pattern of each, the file type of each extension, and the folders
// in which the Maple tool keeps its files of each type. Every path below a
// project folder is formed with BelowProject, so that the separator after the
// project's own name is one the system reads as a separator.
#ifndef QDPROJECTDB_STORE_LAYOUT_H_
#define QDPROJECTDB_STORE_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/data_names.h"

namespace qdprojectdb::store {

// The folders inside a project folder, '\' between their elements.
inline constexpr std::string_view kResourceFolder = "Resource";
inline constexpr std::string_view kPouFolder = "Resource\\POU";
inline constexpr std::string_view kBodyFolder = "Resource\\POU\\Body";
inline constexpr std::string_view kOthersFolder = "Resource\\Others";

// Every folder of the layout, parents first; "" is the project folder itself.
inline constexpr std::string_view kLayoutFolders[] = {"", kResourceFolder, kPouFolder, kBodyFolder,
                                                      kOthersFolder};

// The marker whose presence makes a folder a project (open looks for it, and
// copy and delete treat it last), and the project database beside it.
inline constexpr std::string_view kProjectInfo = "Project.inf";
inline constexpr std::string_view kProjectDatabase = "ProjectDB.mdb";
inline constexpr std::string_view kProjectMarkers[] = {kProjectInfo, kProjectDatabase};

// A kind of data item: the first word of a data path.
struct DataKind {
    std::string_view name;
    std::string_view folder;   // one of kLayoutFolders
    std::string_view pattern;  // the files its listing takes from its folder
};

// The kind of the project's own files; a data path of one token means the
// whole project.
inline constexpr std::string_view kProjectKind = "Project";

// The 13 kinds in the order of QDDatabaseProject::kindNames. "Project" names
// the files of the project folder, but lists the files of kProjectListing
// instead, so it has no pattern of its own.
inline constexpr DataKind kDataKinds[] = {
    {kProjectKind, "", ""},
    {"Program", kBodyFolder, "*.*"},
    {"Parameter", kResourceFolder, "*.MPM"},
    {"DeviceComment", kOthersFolder, "*.MCM"},
    {"DeviceMemory", kOthersFolder, "*.MDM"},
    {"DeviceInitialValue", kOthersFolder, "*.MIV"},
    {"SamplingTrace", kOthersFolder, "*.MST"},
    {"StatusLatch", kOthersFolder, "*.MSL"},
    {"ProgramTrace", kOthersFolder, "*.MPT"},
    {"SFCTrace", kOthersFolder, "*.MFT"},
    {"Generic", kOthersFolder, "*.*"},
    {"Other", kOthersFolder, "*.*"},
    {"Trace", kOthersFolder, "*.MGT"},
};

// The folders whose files the kind "Project" lists, in listing order, each
// with its pattern; only names that hold a dot are listed.
struct ListedFolder {
    std::string_view folder;
    std::string_view pattern;
};
inline constexpr ListedFolder kProjectListing[] = {
    {kResourceFolder, "*.MPM"},
    {kBodyFolder, "*.*"},
    {kOthersFolder, "*.*"},
};

// The kind a word names, or null.
const DataKind* FindKind(std::string_view word, const NameCompare& names);

// The folder of a kind inside the project folder; a word that names no kind
// addresses the Others folder.
std::string_view KindFolder(std::string_view kind, const NameCompare& names);

// The listing pattern of a kind other than "Project"; "*.*" for a word that
// names no kind.
std::string_view KindPattern(std::string_view kind, const NameCompare& names);

// project\relative ('\' between the elements of relative), or project itself
// for "". The separator after the project is QDDatabaseBinFile's, so a
// project whose name ends in a lone lead byte still has real separators.
std::string BelowProject(std::string_view project, std::string_view relative);

// File type codes, by the extension after a name's first dot.
struct ExtensionType {
    std::string_view extension;
    uint16_t type;
};
constexpr uint16_t kFileTypeOther = 10;
// Compared in this order; the first equal entry decides.
inline constexpr ExtensionType kExtensionTypes[] = {
    {"MPR", 1}, {"MPY", 1}, {"MPM", 2}, {"MCM", 3}, {"MDM", 4},  {"MIV", 5},
    {"MST", 6}, {"MSL", 7}, {"MPT", 8}, {"MXF", 9}, {"MFT", 11}, {"MGT", 12},
};

// The file type code of a name: the extension after its first dot, looked up
// in kExtensionTypes, compared as names does; kFileTypeOther for anything else.
uint16_t FileTypeOf(std::string_view name, const NameCompare& names);

// The Maple tool's project shares the layout: the folders it lists, in
// listing order, and the one that holds its files of a type (programs and
// the SFC file in Body, parameters in Resource, the rest in Others).
inline constexpr std::string_view kMapleFolders[] = {kResourceFolder, kBodyFolder, kOthersFolder};
std::string_view MapleFolderOfType(uint16_t type);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_LAYOUT_H_
