// verify: checks one project, or one tool's project, and names each finding
// with its path and a severity. It only looks: it writes nothing, opens only
// regular files, and follows no link below the project folder (the folders
// are listed through QDListFolder, the database is opened read-only).
#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "listing_format.h"
#include "project_files.h"
#include "table_values.h"

namespace qdproj {
namespace {

namespace engine = qdprojectdb::engine;

constexpr uint64_t kHeaderBytes = 64;
constexpr size_t kMaxDataName = 12;  // 8.3 names
// A replacement's temporary file: ".NAME.XXXXXXXX.qdtmp", eight hexadecimal
// digits of its writer's before the suffix.
constexpr std::string_view kTemporarySuffix = ".qdtmp";
constexpr size_t kTemporaryTag = 9;  // ".XXXXXXXX"
// The library's layout: the marker that makes a folder a project, and the
// project database.
const char* const kMarker = QDLayoutMarker(0);
const char* const kDatabase = QDLayoutMarker(1);

enum class Severity { kError, kWarning };

const char* SeverityWord(Severity severity) {
    return severity == Severity::kError ? "error" : "warning";
}

struct Finding {
    Severity severity;
    const char* code;  // a word for scripts: "missing-marker"
    ItemPath path;
    std::string message;
};

// kNone stands for a plain project, the one case with markers and a database.
enum class Tool { kNone, kMaple, kBirch, kCedar };

// What a folder of the layout holds, which decides what its files are
// checked for.
enum class Role {
    kProjectFolder,  // the markers, data files of the kind Project and of single tokens
    kParameter,      // Resource: the .MPM files of Parameter
    kData,           // Resource\POU\Body and Resource\Others: data files of any type
    kNoFiles,        // a folder that holds only folders (Resource\POU, a Maple project folder)
    kToolFiles,      // a folder whose files the tool lists
    kUnexpected,     // no folder of the layout: looked at for hazards only
};

// An empty relative path is the project folder itself.
struct LayoutFolder {
    const char* relative;  // inside the project folder, '\' between elements
    Role role;
};

int32_t ToolCode(Tool tool) {
    switch (tool) {
        case Tool::kMaple:
            return DB_APP_MAPLE;
        case Tool::kBirch:
            return DB_APP_BIRCH;
        case Tool::kNone:
        case Tool::kCedar:
            break;
    }
    return DB_APP_CEDAR;
}

// Whether the layout folder outer is inner or holds it.
bool Holds(std::string_view outer, std::string_view inner) {
    if (outer.empty() || outer == inner) return true;
    return inner.size() > outer.size() && inner.substr(0, outer.size()) == outer &&
           inner[outer.size()] == '\\';
}

// The project's layout as the library forms it: each folder with the role of
// the kinds that keep their files there.
std::vector<LayoutFolder> ProjectLayout() {
    std::vector<LayoutFolder> layout;
    for (int32_t f = 0; const char* folder = QDLayoutFolder(f); ++f) {
        Role role = *folder == '\0' ? Role::kProjectFolder : Role::kNoFiles;
        for (int32_t k = 0; role == Role::kNoFiles && k < QDLayoutKindCount(); ++k) {
            const char* kind = "";
            const char* kindFolder = "";
            (void)QDLayoutKind(k, &kind, &kindFolder, nullptr);  // k is in range
            if (std::string_view(kindFolder) != folder) continue;
            role = std::string_view(kind) == "Parameter" ? Role::kParameter : Role::kData;
        }
        layout.push_back({folder, role});
    }
    return layout;
}

// A tool's layout: the folders whose files it lists, and the folders that
// hold them.
std::vector<LayoutFolder> ToolLayout(Tool tool) {
    std::vector<LayoutFolder> layout;
    for (int32_t f = 0; const char* folder = QDLayoutFolder(f); ++f) {
        bool holds = false;
        bool listed = false;
        for (int32_t t = 0; const char* toolFolder = QDLayoutToolFolder(ToolCode(tool), t); ++t) {
            holds = holds || Holds(folder, toolFolder);
            listed = listed || std::string_view(folder) == toolFolder;
        }
        if (holds) layout.push_back({folder, listed ? Role::kToolFiles : Role::kNoFiles});
    }
    return layout;
}

const std::vector<LayoutFolder>& LayoutOf(Tool tool) {
    static const std::vector<LayoutFolder> project = ProjectLayout();
    static const std::vector<LayoutFolder> maple = ToolLayout(Tool::kMaple);
    static const std::vector<LayoutFolder> birch = ToolLayout(Tool::kBirch);
    static const std::vector<LayoutFolder> cedar = ToolLayout(Tool::kCedar);
    switch (tool) {
        case Tool::kNone:
            return project;
        case Tool::kMaple:
            return maple;
        case Tool::kBirch:
            return birch;
        case Tool::kCedar:
            break;
    }
    return cedar;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8
        // letters, pass through as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The part of a name from its first dot on, as the tools take it.
std::string_view ExtensionOf(std::string_view name) {
    // The first dot counts, not the last: A.B.CQR has the extension ".B.CQR" and so is no Cedar
    // part.
    const size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string Bytes(uint64_t count) { return Counted(count, "byte", "bytes"); }

// The item that name, a replacement's temporary file, was to replace; empty
// when name is no such file.
std::string_view TemporaryFor(std::string_view name) {
    const size_t fixed = 1 + kTemporaryTag + kTemporarySuffix.size();
    if (name.size() <= fixed || name[0] != '.' ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
        return {};
    }
    const std::string_view tag = name.substr(name.size() - fixed + 1, kTemporaryTag);
    if (tag[0] != '.' || tag.find_first_not_of("0123456789abcdef", 1) != std::string_view::npos) {
        return {};
    }
    return name.substr(1, name.size() - fixed);
}

// "a symbolic link" for a kind of entry.
const char* KindWords(int32_t kind) {
    switch (kind) {
        case QD_ENTRY_FILE:
            return "a file";
        case QD_ENTRY_FOLDER:
            return "a folder";
        case QD_ENTRY_LINK:
            return "a symbolic link";
    }
    return "a device node, FIFO or socket";
}

// Birch files that are parts of data items, never listed on their own.
bool IsBirchPart(std::string_view name) {
    static const std::set<std::string> parts = {
        "MDETAIL.BIN", "SDETAIL.BIN", "TDETAIL.BIN", "UDETAIL.BIN",  "MMEMO.BIN",
        "SMEMO.BIN",   "TMEMO.BIN",   "UMEMO.BIN",   "NETSETUP.BIN",
    };
    return parts.count(Upper(name)) != 0;
}

// The base name of a Cedar device memory part (MEM of MEM.CQR), or empty.
std::string CedarPartBase(std::string_view name) {
    // The extension is compared in upper case, so mem.cqr yields MEM as well. An empty result
    // means no part, and callers test for that.
    const std::string extension = Upper(ExtensionOf(name));
    if (extension != ".CQR" && extension != ".CQG" && extension != ".CQJ") return std::string();
    return Upper(name.substr(0, name.size() - extension.size()));
}

// Where Maple keeps the files of a type.
const char* MapleFolderOf(uint16_t type) { return QDLayoutToolFolderOfType(DB_APP_MAPLE, type); }

class Verifier {
public:
    Verifier(Tool tool, std::string root) : tool_(tool), root_(std::move(root)) {}

    int Run(const std::string& folder, const std::string& name) {
        if (tool_ != Tool::kNone) {
            if (int status = ReadToolListing(folder, name); status != kExitOk) return status;
        }
        std::vector<FolderItem> items;
        if (ListFolderItems(root_, "", &items) != DBERR_NONE) {
            Add(Severity::kError, "missing-project", LibraryItemPath(root_),
                "cannot be listed: " + Cause());
            return kExitOk;
        }
        // Data files are read through a project handle, as every host reads
        // them; a folder that does not open as a project has its findings.
        if (tool_ == Tool::kNone) {
            if (NewProjectHandle(&reader_) != kExitOk) return kExitTrouble;
            if (DBProjectOpen(reader_.get(), folder.c_str(), name.c_str()) != DBERR_NONE) {
                reader_.reset();
            }
        }
        Walk("", LibraryItemPath(root_), LayoutOf(tool_).front().role, items);
        if (reader_) (void)DBProjectClose(reader_.get());  // always 0
        return kExitOk;
    }

    const std::vector<Finding>& findings() const { return findings_; }
    size_t files() const { return files_; }
    size_t tables() const { return tables_; }
    const std::string& root() const { return root_; }
    bool isTool() const { return tool_ != Tool::kNone; }  // a tool's project has no database

private:
    // To be called right after the call that failed, before another library call can replace the
    // cause.
    static std::string Cause() {
        const std::string cause = LastErrorText();
        return cause.empty() ? "no cause given" : cause;
    }

    void Add(Severity severity, const char* code, const ItemPath& path, std::string message) {
        findings_.push_back({severity, code, path, std::move(message)});
    }

    const LayoutFolder* LayoutFolderAt(const std::string& relative) const {
        for (const LayoutFolder& folder : LayoutOf(tool_)) {
            // The comparison is exact. A folder "resource" does not match "Resource": it is
            // reported as unexpected, and the real one as missing.
            if (relative == folder.relative) return &folder;
        }
        return nullptr;
    }

    // The tool's own listing, split by folder: the tool lists its folders in
    // layout order, each in the order QDListFolder gives, so its records are
    // each folder's files of the tool in turn.
    int ReadToolListing(const std::string& folder, const std::string& name) {
        ProjectHandle project;
        if (int status = NewProjectHandle(&project); status != kExitOk) return kExitTrouble;
        const int32_t kind = ToolCode(tool_);
        int32_t result =
            DBApplicationProjectOpen(project.get(), folder.c_str(), name.c_str(), kind);
        std::vector<STFILEINFO> records;
        int32_t count = 0;
        if (result == DBERR_NONE) {
            result = DBApplicationProjectFileListRead(project.get(), &count, nullptr);
        }
        if (result == DBERR_NONE && count > 0) {
            records.resize(static_cast<size_t>(count));
            result = DBApplicationProjectFileListRead(project.get(), &count, records.data());
            records.resize(static_cast<size_t>(count > 0 ? count : 0));
        }
        (void)DBApplicationProjectClose(project.get());  // always 0
        if (result != DBERR_NONE) {
            (void)ReportFailure("DBApplicationProjectFileListRead", result, ResultSource::kProject);
            return kExitTrouble;
        }
        size_t next = 0;
        for (const LayoutFolder& layout : LayoutOf(tool_)) {
            if (layout.role != Role::kToolFiles) continue;
            std::vector<FolderItem> items;
            if (ListFolderItems(root_, layout.relative, &items) != DBERR_NONE) continue;
            for (const FolderItem& item : items) {
                if (next < records.size() && RecordName(records[next]) == item.name) {
                    toolFiles_[layout.relative][item.name] = records[next++];
                }
            }
        }
        return kExitOk;
    }

    void Walk(const std::string& relative, const ItemPath& folder, Role role,
              const std::vector<FolderItem>& items) {
        std::set<std::string> present;
        for (const FolderItem& item : items) {
            const ItemPath path = folder.Child(item.name);
            const std::string child = JoinLibraryPath(relative, item.name);
            const LayoutFolder* layoutChild = LayoutFolderAt(child);
            if (layoutChild != nullptr) {
                present.insert(item.name);
                if (item.kind != QD_ENTRY_FOLDER) {
                    Add(Severity::kError, "missing-folder", path,
                        std::string(KindWords(item.kind)) + ", not a folder of the layout");
                    continue;
                }
            }
            if (role == Role::kProjectFolder && (item.name == kMarker || item.name == kDatabase)) {
                present.insert(item.name);
                CheckMarker(item, path);
                continue;
            }
            if (item.kind == QD_ENTRY_LINK) {
                Add(Severity::kError, "link", path,
                    "a symbolic link: the library never follows it, and it may lead outside "
                    "the project");
                continue;
            }
            if (item.kind == QD_ENTRY_OTHER) {
                Add(Severity::kError, "special-file", path,
                    "a device node, FIFO or socket: no data file, and never opened");
                continue;
            }
            if (const std::string_view replaced = TemporaryFor(item.name); !replaced.empty()) {
                Add(Severity::kWarning, "leftover-temporary", path,
                    "left by an interrupted replacement of " + std::string(replaced) +
                        "; a later write of that item that meets it removes it");
                continue;
            }
            if (item.kind == QD_ENTRY_FOLDER) {
                Role childRole = Role::kUnexpected;
                if (layoutChild != nullptr) {
                    childRole = layoutChild->role;
                } else if (role != Role::kUnexpected) {
                    Add(Severity::kWarning, "unexpected-folder", path,
                        "no folder of the layout: nothing in it is read");
                }
                std::vector<FolderItem> childItems;
                if (ListFolderItems(root_, child, &childItems) != DBERR_NONE) {
                    Add(Severity::kError, "unreadable-folder", path,
                        "cannot be listed: " + Cause());
                    continue;
                }
                Walk(child, path, childRole, childItems);
                continue;
            }
            CheckFile(relative, role, item, path, items);
        }
        // What the layout asks of this folder and is not there.
        for (const LayoutFolder& layout : LayoutOf(tool_)) {
            const std::string wanted = layout.relative;
            const size_t cut = wanted.rfind('\\');
            const std::string parent = cut == std::string::npos ? "" : wanted.substr(0, cut);
            const std::string leaf = cut == std::string::npos ? wanted : wanted.substr(cut + 1);
            if (wanted.empty() || parent != relative || present.count(leaf) != 0) continue;
            Add(Severity::kError, "missing-folder", LibraryItemPath(JoinLibraryPath(root_, wanted)),
                "missing: a folder of the layout");
        }
        if (role == Role::kProjectFolder) {
            if (present.count(kMarker) == 0) {
                Add(Severity::kError, "missing-marker",
                    LibraryItemPath(JoinLibraryPath(root_, kMarker)),
                    "missing: without it the folder does not open as a project");
            }
            if (present.count(kDatabase) == 0) {
                Add(Severity::kError, "missing-database",
                    LibraryItemPath(JoinLibraryPath(root_, kDatabase)),
                    "missing: the project database");
            }
        }
        if (tool_ == Tool::kBirch && relative.empty()) CheckBirchBlocks(items);
    }

    void CheckMarker(const FolderItem& item, const ItemPath& path) {
        const bool marker = item.name == kMarker;
        if (item.kind != QD_ENTRY_FILE) {
            Add(Severity::kError, marker ? "missing-marker" : "missing-database", path,
                std::string(KindWords(item.kind)) + ", not a file");
            return;
        }
        if (!marker) CheckDatabase(path);
    }

    void CheckFile(const std::string& relative, Role role, const FolderItem& item,
                   const ItemPath& path, const std::vector<FolderItem>& siblings) {
        if (role == Role::kUnexpected) return;  // its folder is reported
        ++files_;
        const std::string& name = item.name;
        if (role == Role::kNoFiles) {
            Add(Severity::kWarning, "outside-data-folder", path,
                tool_ == Tool::kNone ? "no data path reaches a file in this folder"
                                     : "the tool reads no file in this folder");
            return;
        }
        if (name[0] == '.') {
            Add(Severity::kWarning, "hidden-file", path,
                "its name begins with '.': listings leave it out");
            return;
        }
        if (name.find('\\') != std::string::npos) {
            Add(Severity::kError, "bad-name", path, "its name holds a '\\': no data path names it");
            return;
        }
        if (name.size() > kMaxDataName) {
            Add(Severity::kError, "long-name", path,
                std::to_string(name.size()) + " bytes of name: data file names have at most " +
                    std::to_string(kMaxDataName));
            return;
        }
        if (role == Role::kToolFiles) {
            CheckToolFile(relative, item, path, siblings);
            return;
        }
        CheckReadable(relative, role, item, path);
        if (item.size < kHeaderBytes) {
            // Files of single-token paths are whole images of the host's:
            // a short one can still be read whole.
            Add(role == Role::kProjectFolder ? Severity::kWarning : Severity::kError,
                "short-header", path, Bytes(item.size) + ": shorter than the 64-byte header");
        }
        if (role == Role::kProjectFolder) return;
        uint16_t type = 10;
        (void)typeProject_.GetFileType(name.c_str(), &type);  // always 0
        if (role == Role::kParameter && type != 2) {
            Add(Severity::kWarning, "not-listed", path,
                "no .MPM file: the Parameter and Project listings of this folder leave it out");
        } else if (type == 10) {
            Add(Severity::kWarning, "unknown-type", path,
                "its extension gives no known file type (type 10, other)");
        }
    }

    void CheckToolFile(const std::string& relative, const FolderItem& item, const ItemPath& path,
                       const std::vector<FolderItem>& siblings) {
        const auto folder = toolFiles_.find(relative);
        const STFILEINFO* record = nullptr;
        if (folder != toolFiles_.end()) {
            const auto found = folder->second.find(item.name);
            if (found != folder->second.end()) record = &found->second;
        }
        if (record == nullptr) {
            if (tool_ == Tool::kBirch && IsBirchPart(item.name)) return;
            if (const std::string base = CedarPartBase(item.name);
                tool_ == Tool::kCedar && !base.empty()) {
                for (const FolderItem& sibling : siblings) {
                    if (sibling.kind == QD_ENTRY_FILE && Upper(sibling.name) == base + ".CDM")
                        return;
                }
                Add(Severity::kWarning, "orphan-part", path,
                    "a part of the device memory item " + base + ", whose " + base +
                        ".CDM is missing");
                return;
            }
            Add(Severity::kWarning, "not-tool-file", path,
                "no file of the tool: its listing leaves it out");
            return;
        }
        if (tool_ == Tool::kMaple && relative != MapleFolderOf(record->fileType)) {
            Add(Severity::kWarning, "wrong-folder", path,
                "type " + std::to_string(record->fileType) + " (" +
                    FileTypeWord(record->fileType, Listing::kMaple) + "): the tool reads it from " +
                    NativePath(MapleFolderOf(record->fileType)));
        }
        if (tool_ != Tool::kBirch && item.size < kHeaderBytes) {
            Add(Severity::kWarning, "short-header", path,
                Bytes(item.size) + ": shorter than the 64-byte header that holds its comment");
        }
    }

    // A data file that its data path cannot read (its permissions refuse
    // it, the system fails the read) is of no use to any host.
    void CheckReadable(const std::string& relative, Role role, const FolderItem& item,
                       const ItemPath& path) {
        if (!reader_ || !NameableByDataPath(item.name)) return;
        std::string dataPath = item.name;  // a single token: the project folder
        if (role != Role::kProjectFolder) {
            const char* kind = KindOfFolder(relative);
            if (kind == nullptr) return;
            dataPath = std::string(kind) + "!All!" + item.name;
        }
        char first = 0;
        int32_t size = 1;
        uint64_t itemSize = 0;
        const int32_t result =
            QDProjectReadAt(reader_.get(), dataPath.c_str(), 0, &first, &size, &itemSize);
        if (result == DBERR_NONE) return;
        std::string message = "cannot be read: " + DescribeResult(result, ResultSource::kProject);
        if (const std::string cause = LastErrorText(); !cause.empty()) message += ": " + cause;
        Add(Severity::kError, "unreadable-file", path, message);
    }

    // A Birch block program is read with the main program and the setup
    // file, all three required.
    void CheckBirchBlocks(const std::vector<FolderItem>& items) {
        std::set<std::string> files;
        for (const FolderItem& item : items) {
            if (item.kind == QD_ENTRY_FILE) files.insert(Upper(item.name));
        }
        for (const char* block : {"MBLOCK.BIN", "SBLOCK.BIN"}) {
            if (files.count(block) == 0) continue;
            for (const char* needed : {"MLADDERS.BIN", "SETUP.BIN"}) {
                if (files.count(needed) != 0) continue;
                Add(Severity::kError, "missing-part",
                    LibraryItemPath(JoinLibraryPath(root_, needed)),
                    std::string("missing: the block program of ") + block +
                        " cannot be read without it");
            }
        }
    }

    // The database opens read-only and every table reads to its end, every
    // value of every row. The engine's own tables are the catalog that the
    // open and the table list have read already; their other fields may be
    // of kinds the reader leaves alone, which is no damage.
    void CheckDatabase(const ItemPath& path) {
        const std::string& native = path.native;
        try {
            engine::Workspace workspace;
            workspace.Open(nullptr);
            engine::Database database(&workspace);
            database.Open(native.c_str(), false, true, "");
            const int count = database.GetTableDefCount();
            for (int i = 0; i < count; ++i) {
                engine::TableDefInfo info;
                database.GetTableDefInfo(i, &info);
                if ((info.attributes & engine::kSystemObject) == engine::kSystemObject) continue;
                try {
                    engine::Recordset rows(&database);
                    rows.Open(engine::kOpenSnapshot, info.name.c_str(), engine::kReadOnly);
                    const int fields = rows.GetFieldCount();
                    engine::FieldValue value;
                    for (; !rows.IsEOF(); rows.MoveNext()) {
                        for (int f = 0; f < fields; ++f) rows.GetFieldValue(f, &value);
                    }
                    ++tables_;
                } catch (const engine::EngineException& error) {
                    Add(Severity::kError, "damaged-table", path,
                        "table " + info.name + " does not read to its end: " + error.what());
                }
            }
        } catch (const engine::EngineException& error) {
            Add(Severity::kError, "damaged-database", path,
                std::string("does not open as a database: ") + error.what());
        }
    }

    Tool tool_;
    std::string root_;
    ProjectHandle reader_;  // the project open for reading its data files, or null
    QDDatabaseProject typeProject_;                                       // for GetFileType only
    // Filled by ReadToolListing before the walk and only read after that; it stays empty without a
    // tool. Names are kept as they are on disk.
    std::map<std::string, std::map<std::string, STFILEINFO>> toolFiles_;  // by folder, name
    std::vector<Finding> findings_;
    size_t files_ = 0;
    size_t tables_ = 0;
};

size_t ErrorCount(const Verifier& verifier) {
    size_t errors = 0;
    for (const Finding& finding : verifier.findings()) {
        if (finding.severity == Severity::kError) ++errors;
    }
    return errors;
}

void PrintText(const Verifier& verifier) {
    size_t errors = 0;
    for (const Finding& finding : verifier.findings()) {
        if (finding.severity == Severity::kError) ++errors;
        std::printf("%-7s  %s: %s (%s)\n", SeverityWord(finding.severity),
                    PrintablePath(finding.path.native).c_str(), Printable(finding.message).c_str(),
                    finding.code);
    }
    const size_t warnings = verifier.findings().size() - errors;
    std::string counts = Counted(verifier.files(), "file", "files");
    if (!verifier.isTool()) counts += ", " + Counted(verifier.tables(), "table", "tables");
    const std::string root = PrintablePath(NativePath(verifier.root()));
    if (Quiet()) return;  // the findings alone
    if (verifier.findings().empty()) {
        std::printf("no findings: %s (%s)\n", root.c_str(), counts.c_str());
    } else {
        std::printf("%zu %s, %zu %s: %s (%s)\n", errors, errors == 1 ? "error" : "errors", warnings,
                    warnings == 1 ? "warning" : "warnings", root.c_str(), counts.c_str());
    }
}

void PrintJson(const Verifier& verifier, const std::string* tool) {
    size_t errors = 0;
    std::printf("{\"project\": {%s}, \"tool\": %s,\n \"findings\": [",
                JsonPathFields(LibraryItemPath(verifier.root())).c_str(),
                tool != nullptr ? JsonString(*tool).c_str() : "null");
    bool first = true;
    for (const Finding& finding : verifier.findings()) {
        if (finding.severity == Severity::kError) ++errors;
        std::printf("%s\n  {\"severity\": \"%s\", \"code\": \"%s\", %s, \"message\": %s}",
                    first ? "" : ",", SeverityWord(finding.severity), finding.code,
                    JsonPathFields(finding.path).c_str(), JsonString(finding.message).c_str());
        first = false;
    }
    std::printf("%s],\n \"errors\": %zu, \"warnings\": %zu, \"files\": %zu, \"tables\": %zu}\n",
                first ? "" : "\n ", errors, verifier.findings().size() - errors, verifier.files(),
                verifier.tables());
}

}  // namespace

int RunVerify(const Invocation& call) {
    Tool tool = Tool::kNone;
    const std::string* toolName = call.Value("--tool");
    if (toolName != nullptr) {
        if (*toolName == "maple") {
            tool = Tool::kMaple;
        } else if (*toolName == "birch") {
            tool = Tool::kBirch;
        } else if (*toolName == "cedar") {
            tool = Tool::kCedar;
        } else {
            return ReportUsage(call.command,
                               "--tool is maple, birch or cedar, not '" + *toolName + "'");
        }
    }
    std::string root;
    if (int32_t result = ProjectFolderPath(call.args[0], call.args[1], &root);
        result != DBERR_NONE) {
        (void)ReportFailure("DBProjectOpen", result, ResultSource::kProject);
        return kExitTrouble;
    }
    Verifier verifier(tool, root);
    if (int status = verifier.Run(call.args[0], call.args[1]); status != kExitOk) return status;
    if (call.Has("--json")) {
        PrintJson(verifier, toolName);
    } else {
        PrintText(verifier);
    }
    // Warnings alone pass, as a dangling object passes a repository check;
    // --strict fails them too.
    const size_t errors = ErrorCount(verifier);
    const bool failed = call.Has("--strict") ? !verifier.findings().empty() : errors != 0;
    return failed ? kExitFailure : kExitOk;
}

}  // namespace qdproj
