// diff: what differs between two projects, item by item, as a person
// reviewing a change wants it. Data files are compared by size first and read
// only as far as needed (equal sizes: whole; different sizes: the headers);
// the project databases table by table, row by row. Nothing is written, and
// nothing is reached through a link: the files through data paths, the
// folders through QDListFolder, the databases only when they are regular
// files, opened read-only.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

// The constants split the first 64 bytes of a data file in three: bytes 0 to 3, the comment in
// bytes 4 to 35, and bytes 36 to 63. The body is what follows from byte 64 on. CommentOf,
// HostHeaderOf, DifferingOffsets and CompareFile all cut by these numbers, so they have to change
// together.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kCommentOffset = 4;
constexpr size_t kCommentBytes = 32;
constexpr size_t kShownRows = 5;  // differing rows shown per table
// The library's layout: the marker and the project database.
const char* const kMarker = QDLayoutMarker(0);
const char* const kDatabase = QDLayoutMarker(1);

// The path of a file inside the project: name in its data folder.
ItemPath InFolder(const DataFolder& folder, const std::string& name) {
    // The data folder with an empty relative path is the project folder itself: a file there is
    // named by its bare name, which serves as both the library and the native form.
    if (*folder.relative == '\0') return {name, name};
    return LibraryItemPath(folder.relative).Child(name);
}

// A path inside the project below the project folder root.
ItemPath Below(const std::string& root, const ItemPath& relative) {
    // The two forms are joined separately, so the native bytes of relative go into the result as
    // they are and are not derived again from the library form.
    return {JoinLibraryPath(root, relative.library),
            NativePath(root) + kHostSeparator + relative.native};
}

// Whether the layout folder relative is known not to be there: a folder on
// its way lists and holds no folder of the next name. A folder that cannot
// be listed is not known missing.
bool FolderMissing(const std::string& root, const std::string& relative) {
    // Walks relative one element at a time and lists the parent of each. With A\B it lists the
    // root and looks for A, then lists A and looks for B. The walk ends once start has passed the
    // end of the string.
    std::string parent;
    for (size_t start = 0; start <= relative.size();) {
        // For the last element find gives npos, which min turns into the length of the string.
        const size_t end = std::min(relative.find('\\', start), relative.size());
        const std::string element = relative.substr(start, end - start);
        std::vector<FolderItem> items;
        if (ListFolderItems(root, parent, &items) != DBERR_NONE) return false;
        // Only a real folder of exactly this name counts. A file or a link of that name leaves the
        // folder missing.
        const bool found = std::any_of(items.begin(), items.end(), [&](const FolderItem& item) {
            return item.kind == QD_ENTRY_FOLDER && item.name == element;
        });
        if (!found) return true;
        parent = JoinLibraryPath(parent, element);
        start = end + 1;
    }
    // Each element was found as a folder, so a listing that failed had another cause than absence.
    return false;
}

// One of the two projects, filled by Load and read by the comparisons. The indexes of files and
// unlisted are those of DataFolders(), which is why both vectors get their full length at the
// start. The maps keep names sorted, and the merge in CompareFiles depends on that. The handle has
// to stay open until the files have been compared.
struct ProjectSide {
    std::string root;  // library path of the project folder
    ProjectHandle handle;
    // Regular data files by folder index and name, with their sizes.
    std::vector<std::map<std::string, uint64_t>> files =
        std::vector<std::map<std::string, uint64_t>>(DataFolders().size());
    int32_t databaseKind = 0;  // QD_ENTRY_... of ProjectDB.mdb, 0 when there is none
    // Why a data folder could not be listed, by folder index; empty when it was.
    std::vector<std::string> unlisted = std::vector<std::string>(DataFolders().size());
};

std::string Quoted(std::string_view bytes) { return "\"" + Printable(bytes) + "\""; }

// Gives the comment as it is shown, without trailing blanks and zero bytes: "AB" followed by 30
// spaces becomes "AB". A file of 4 bytes or fewer has no comment. This text is for output only;
// CompareFile decides on the raw bytes, so a changed comment can show the same text on both sides.
std::string CommentOf(std::string_view bytes) {
    if (bytes.size() <= kCommentOffset) return std::string();
    std::string_view comment =
        bytes.substr(kCommentOffset, std::min(kCommentBytes, bytes.size() - kCommentOffset));
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\0')) {
        comment.remove_suffix(1);
    }
    return std::string(comment);
}

// The header bytes outside the comment: 0 to 3 and 36 to 63, as far as the
// file has them.
std::string HostHeaderOf(std::string_view bytes) {
    // A whole header gives 4 + 28 = 32 bytes, a file of 40 bytes gives 4 + 4 = 8. The second part
    // is added only beyond byte 36, so the unsigned subtraction below cannot wrap.
    std::string host(bytes.substr(0, std::min(kCommentOffset, bytes.size())));
    if (bytes.size() > kCommentOffset + kCommentBytes) {
        host += bytes.substr(kCommentOffset + kCommentBytes,
                             std::min(kHeaderBytes, bytes.size()) - kCommentOffset - kCommentBytes);
    }
    return host;
}

// Offsets where the two differ, as "0-3, 40" (header offsets).
std::string DifferingOffsets(std::string_view a, std::string_view b) {
    // The comment bytes are passed over, since they are reported on their own. An offset that only
    // one header has counts as differing: with 40 and 64 bytes that agree as far as both go, the
    // result is "40-63".
    const std::string_view headerA = a.substr(0, std::min(kHeaderBytes, a.size()));
    const std::string_view headerB = b.substr(0, std::min(kHeaderBytes, b.size()));
    std::string ranges;
    const size_t end = std::max(headerA.size(), headerB.size());
    for (size_t i = 0; i < end;) {
        const bool inComment = i >= kCommentOffset && i < kCommentOffset + kCommentBytes;
        const auto differs = [&](size_t at) {
            return at >= headerA.size() || at >= headerB.size() || headerA[at] != headerB[at];
        };
        if (inComment || !differs(i)) {
            ++i;
            continue;
        }
        size_t last = i;
        // The run is extended as long as the next byte differs, but it stops in front of the
        // comment. Differences at 2 to 5 are given as "2-3", and the outer loop then steps over
        // the comment bytes one by one.
        while (last + 1 < end && differs(last + 1) &&
               !(last + 1 >= kCommentOffset && last + 1 < kCommentOffset + kCommentBytes)) {
            ++last;
        }
        if (!ranges.empty()) ranges += ", ";
        ranges += std::to_string(i) + (last > i ? "-" + std::to_string(last) : "");
        i = last + 1;
    }
    return ranges;
}

// The first offset where the bytes differ, or -1 when they are the same.
int64_t FirstDifference(std::string_view a, std::string_view b) {
    if (a == b) return -1;  // the common case, at the speed of memcmp
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    }
    // Without a differing byte in the common part, the longer one goes on where the shorter one
    // ends, and that end is the offset: "ab" and "abc" differ at 2.
    return a.size() == b.size() ? -1 : static_cast<int64_t>(common);
}

// The body part of a changed file. firstDifference counts from the end of the header, so byte 100
// of the file is byte 36 of the body.
struct BodyChange {
    uint64_t fromSize;
    uint64_t toSize;
    int64_t firstDifference;  // -1 when not known (sizes differ, bodies not read)
};

// The result for one file, or for a whole data folder when folder is set. Which members count
// depends on kind: an added file has only toSize, a removed one only fromSize, one not compared
// has a reason, and a changed one has the comment, header and body details. PrintText indexes an
// array of four counters with Kind, so a new kind needs room there.
struct FileChange {
    enum Kind { kAdded, kRemoved, kChanged, kNotCompared };
    FileChange(Kind changeKind, ItemPath relativePath)
        : kind(changeKind), relative(std::move(relativePath)) {}

    Kind kind;
    ItemPath relative;  // inside the project
    uint64_t fromSize = 0;
    uint64_t toSize = 0;
    // Set from the raw 32 bytes, while the two texts below are trimmed for display.
    bool commentChanged = false;
    std::string fromComment, toComment;
    bool headerChanged = false;
    std::string fromHeader, toHeader;  // the whole header bytes read
    std::string headerOffsets;
    bool bodyChanged = false;
    BodyChange body{};
    std::string reason;   // why it was not compared
    bool folder = false;  // a whole data folder was not compared
};

// For an added field from is left empty, for a removed one to is. Fields are matched by name, so a
// renamed field gives one removed and one added entry.
struct FieldChange {
    enum Kind { kAdded, kRemoved, kChanged } kind;
    engine::FieldInfo from, to;
};

// One pair of rows at the same position. When a side has run out of rows its flag is false and its
// values are empty. The flag is needed because a row that is there also has no values when the
// tables share no field.
struct RowDifference {
    size_t row;  // from 1
    bool inFrom, inTo;
    std::vector<std::string> from, to;  // JSON values of the fields compared
};

// The result for one table. An added or removed table carries its fields and one row count; a
// changed one carries the field changes, both row counts and the differing rows. Kind is also an
// index into the three table counters of PrintText.
struct TableChange {
    enum Kind { kAdded, kRemoved, kChanged };
    TableChange(Kind changeKind, std::string tableName)
        : kind(changeKind), name(std::move(tableName)) {}

    Kind kind;
    std::string name;
    std::vector<engine::FieldInfo> fields;  // of an added or removed table
    std::vector<FieldChange> fieldChanges;
    size_t fromRows = 0, toRows = 0;
    std::vector<RowDifference> rows;  // the first kShownRows
    // Counts every differing row, also those beyond the ones kept in rows, so that the output can
    // tell how many were left out.
    size_t differingRows = 0;
};

// The outcome for the database as a whole. kSame also stands when neither project has a database,
// and when both were read and their tables differ: those differences are in the table list, which
// is why equal() asks for both.
struct DatabaseOutcome {
    enum Kind { kSame, kAdded, kRemoved, kNotCompared } kind = kSame;
    std::string reason;
};

// A database opened read-only, with its user tables.
struct OpenedDatabase {
    // The order matters: the database is built on a pointer to the workspace, and members are
    // destroyed in reverse order, so the database goes first.
    engine::Workspace workspace;
    std::unique_ptr<engine::Database> database;
    std::vector<std::string> tables;
};

// Opens the file and gathers the names of its user tables in the order of the table definitions,
// which is also the order of the output. Errors of the engine come out as EngineException and are
// caught in CompareDatabases.
void OpenDatabase(const std::string& libraryPath, OpenedDatabase* opened) {
    opened->workspace.Open(nullptr);
    opened->database = std::make_unique<engine::Database>(&opened->workspace);
    opened->database->Open(NativePath(libraryPath).c_str(), false, true, "");
    const int count = opened->database->GetTableDefCount();
    for (int i = 0; i < count; ++i) {
        engine::TableDefInfo info;
        opened->database->GetTableDefInfo(i, &info);
        // A table is left out only when all bits of kSystemObject are set in its attributes; one
        // with just some of them stays in.
        if ((info.attributes & engine::kSystemObject) == engine::kSystemObject) continue;
        opened->tables.push_back(info.name);
    }
}

// The position in the vector is the column number of the recordset. CompareTable relies on this
// when it turns fields into columns to read.
std::vector<engine::FieldInfo> FieldsOf(const engine::Recordset& rows) {
    std::vector<engine::FieldInfo> fields(static_cast<size_t>(rows.GetFieldCount()));
    for (size_t i = 0; i < fields.size(); ++i) rows.GetFieldInfo(static_cast<int>(i), &fields[i]);
    return fields;
}

// Counts from the current row on and leaves the recordset at its end, so the full number comes out
// only when it has not been moved since it was opened.
size_t CountRows(engine::Recordset& rows) {
    size_t count = 0;
    for (; !rows.IsEOF(); rows.MoveNext()) ++count;
    return count;
}

// Looks for the exact name, case included, and gives a pointer into fields, or nullptr. The
// pointer is good only as long as the vector is not changed; CompareTable computes the column
// number from it.
const engine::FieldInfo* FindField(const std::vector<engine::FieldInfo>& fields,
                                   const std::string& name) {
    for (const engine::FieldInfo& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// Reads the given columns of the current row as JSON texts. The same texts serve for comparing and
// for both outputs, so two values are equal when their JSON is. The recordset must stand on a row,
// not at the end.
std::vector<std::string> RowValues(const engine::Recordset& rows, const std::vector<int>& columns) {
    std::vector<std::string> values;
    engine::FieldValue value;
    for (int column : columns) {
        rows.GetFieldValue(column, &value);
        values.push_back(JsonValue(value));
    }
    return values;
}

// Compares one table present in both: the fields by name, the rows by
// position over the fields both have.
bool CompareTable(engine::Database& from, engine::Database& to, const std::string& name,
                  TableChange* change) {
    // Rows have no key here: the first is compared with the first, the second with the second.
    // With rows A, B, C against X, A, B, C, all four positions differ, although just one row was
    // put in.
    engine::Recordset fromRows(&from);
    engine::Recordset toRows(&to);
    fromRows.Open(engine::kOpenSnapshot, name.c_str(), engine::kReadOnly);
    toRows.Open(engine::kOpenSnapshot, name.c_str(), engine::kReadOnly);
    const std::vector<engine::FieldInfo> fromFields = FieldsOf(fromRows);
    const std::vector<engine::FieldInfo> toFields = FieldsOf(toRows);
    std::vector<int> fromColumns, toColumns;
    for (size_t i = 0; i < fromFields.size(); ++i) {
        // The two column lists are filled in step, so entry k in both is the same field even where
        // the tables order their fields differently: (ID, Name) against (Name, ID) gives 0, 1 and
        // 1, 0.
        const engine::FieldInfo* other = FindField(toFields, fromFields[i].name);
        if (other == nullptr) {
            change->fieldChanges.push_back({FieldChange::kRemoved, fromFields[i], {}});
            continue;
        }
        // A field with a new type or size is noted as changed, and its values are still compared,
        // because it goes into the column lists as well.
        if (other->type != fromFields[i].type || other->size != fromFields[i].size) {
            change->fieldChanges.push_back({FieldChange::kChanged, fromFields[i], *other});
        }
        fromColumns.push_back(static_cast<int>(i));
        // other points into toFields, so its distance from the first element is the column number.
        toColumns.push_back(static_cast<int>(other - toFields.data()));
    }
    for (const engine::FieldInfo& field : toFields) {
        if (FindField(fromFields, field.name) == nullptr) {
            change->fieldChanges.push_back({FieldChange::kAdded, {}, field});
        }
    }
    // Goes on until both tables have ended. With 3 rows against 5, rows 4 and 5 are there in the
    // second table only, and both count as differing.
    for (size_t row = 1; !fromRows.IsEOF() || !toRows.IsEOF(); ++row) {
        RowDifference difference{row, !fromRows.IsEOF(), !toRows.IsEOF(), {}, {}};
        // The flags were taken before either recordset moves, and the values are read before
        // MoveNext leaves the row.
        if (difference.inFrom) {
            difference.from = RowValues(fromRows, fromColumns);
            ++change->fromRows;
            fromRows.MoveNext();
        }
        if (difference.inTo) {
            difference.to = RowValues(toRows, toColumns);
            ++change->toRows;
            toRows.MoveNext();
        }
        // A row that one side lacks differs whatever it holds. When the tables share no field,
        // both value lists are empty and rows present on both sides are equal.
        if (difference.inFrom && difference.inTo && difference.from == difference.to) continue;
        // Each differing row is counted, but only the first five are kept, so a large table that
        // differs throughout does not fill the memory: the sixth raises the count and is dropped.
        if (++change->differingRows <= kShownRows) change->rows.push_back(std::move(difference));
    }
    // Different row counts need no test of their own, since each surplus row has been counted as
    // differing.
    return !change->fieldChanges.empty() || change->differingRows != 0;
}

// Gathers the differences and prints them. Load fills a side and keeps nothing here; CompareFiles
// and CompareDatabases then add to the lists, which the queries and the printing only read. The
// lists are not cleared, so one object serves for one pair of projects.
class Differ {
public:
    // Fills side: first the project folder, then the handle, then the listing of each data folder.
    // Failing to find or open the project ends the command; a folder that cannot be listed does
    // not, but is noted and reported by CompareFiles.
    int Load(const std::string& folder, const std::string& name, ProjectSide* side) {
        if (int32_t result = ProjectFolderPath(folder, name, &side->root); result != DBERR_NONE) {
            (void)ReportFailure("DBProjectOpen", result, ResultSource::kProject);
            return kExitTrouble;
        }
        if (OpenProjectHandle(folder, name, &side->handle) != kExitOk) return kExitTrouble;
        for (size_t f = 0; f < DataFolders().size(); ++f) {
            std::vector<FolderItem> items;
            // A folder that is missing holds nothing to compare (verify names
            // it); one that is there and cannot be listed is not compared.
            if (ListFolderItems(side->root, DataFolders()[f].relative, &items) != DBERR_NONE) {
                // Taken before FolderMissing is called, since that lists folders itself and could
                // replace the text of the last error.
                const std::string cause = LastErrorText();
                if (!FolderMissing(side->root, DataFolders()[f].relative)) {
                    // An empty string means that the folder was listed, so a failure without a
                    // text still needs some words here.
                    side->unlisted[f] = cause.empty() ? "cannot be listed" : cause;
                }
                continue;
            }
            for (const FolderItem& item : items) {
                // Noted before the filter below, so that a link or a folder with the name of the
                // database is known to be there and CompareDatabases can say that it is not a
                // regular file.
                if (f == 0 && item.name == kDatabase) side->databaseKind = item.kind;
                // Only regular files are compared, and names that begin with a dot are left out.
                if (item.kind != QD_ENTRY_FILE || item.name[0] == '.') continue;
                // The marker and the database are special in the first data folder only; a file of
                // the same name in another folder is an ordinary data file. The database has its
                // own comparison, the marker has none.
                if (f == 0 && (item.name == kMarker || item.name == kDatabase)) continue;
                side->files[f][item.name] = item.size;
            }
        }
        return kExitOk;
    }

    void CompareFiles(ProjectSide& from, ProjectSide& to, bool forceProgress) {
        // Counts the files present in both, as these are the ones that take a step of progress. A
        // folder not listed on one side has an empty map there and adds nothing, so the total
        // agrees with the steps made.
        size_t common = 0;
        for (size_t f = 0; f < DataFolders().size(); ++f) {
            for (const auto& entry : from.files[f]) common += to.files[f].count(entry.first);
        }
        Progress progress("diff", common, forceProgress);
        for (size_t f = 0; f < DataFolders().size(); ++f) {
            const DataFolder& folder = DataFolders()[f];
            // Without this, an unlisted folder would look empty and all files of the other side
            // would be reported as added or removed. One entry stands for the whole folder
            // instead. A folder known to be missing does not come here: the other side's files
            // really are added or removed.
            if (!from.unlisted[f].empty() || !to.unlisted[f].empty()) {
                FileChange change(FileChange::kNotCompared, LibraryItemPath(folder.relative));
                change.folder = true;
                change.reason = "cannot be listed: " +
                                (from.unlisted[f].empty() ? to.unlisted[f] : from.unlisted[f]);
                files_.push_back(std::move(change));
                continue;
            }
            auto a = from.files[f].begin();
            auto b = to.files[f].begin();
            // Both maps are in name order: one pass merges them.
            while (a != from.files[f].end() || b != to.files[f].end()) {
                // A name is taken from one side alone when it sorts first or the other side has
                // ended. With a, c against b, c: a is removed, b is added, and c, where both flags
                // are false, is compared. The loop condition keeps both flags from being true at
                // once.
                const bool takeA =
                    b == to.files[f].end() || (a != from.files[f].end() && a->first < b->first);
                const bool takeB =
                    a == from.files[f].end() || (b != to.files[f].end() && b->first < a->first);
                if (takeA) {
                    FileChange change(FileChange::kRemoved, InFolder(folder, a->first));
                    change.fromSize = a->second;
                    ++a;
                    files_.push_back(std::move(change));
                    continue;
                }
                if (takeB) {
                    FileChange change(FileChange::kAdded, InFolder(folder, b->first));
                    change.toSize = b->second;
                    ++b;
                    files_.push_back(std::move(change));
                    continue;
                }
                FileChange change(FileChange::kChanged, InFolder(folder, a->first));
                change.fromSize = a->second;
                change.toSize = b->second;
                // The sizes from the listing must be set before the call, as CompareFile chooses
                // its way of reading by them. Equal files give false and leave no entry.
                if (CompareFile(from, to, folder.kind, a->first, &change)) {
                    files_.push_back(std::move(change));
                }
                ++a;
                ++b;
                progress.Step();
            }
        }
    }

    // Compares in three stages: whether each project has a database, whether both are regular
    // files, and only then the tables. An added or removed database is not opened, so its tables
    // are not listed.
    void CompareDatabases(const ProjectSide& from, const ProjectSide& to) {
        const bool inFrom = from.databaseKind != 0;
        const bool inTo = to.databaseKind != 0;
        if (!inFrom && !inTo) return;
        if (inFrom != inTo) {
            database_.kind = inFrom ? DatabaseOutcome::kRemoved : DatabaseOutcome::kAdded;
            return;
        }
        if (from.databaseKind != QD_ENTRY_FILE || to.databaseKind != QD_ENTRY_FILE) {
            NotCompared("not a regular file in both projects");
            return;
        }
        // Tells the handler below how far the work got, so that the reason reads "cannot open" or
        // "cannot read".
        const char* step = "open";
        try {
            // Both live inside the try block, so they are destroyed on the way out, also when the
            // engine throws.
            OpenedDatabase a, b;
            OpenDatabase(JoinLibraryPath(from.root, kDatabase), &a);
            OpenDatabase(JoinLibraryPath(to.root, kDatabase), &b);
            step = "read";
            // Tables are matched by exact name. This pass finds the removed and the changed ones
            // in the order of the first database; the added ones follow in a second pass.
            for (const std::string& name : a.tables) {
                if (std::find(b.tables.begin(), b.tables.end(), name) == b.tables.end()) {
                    tables_.push_back(WholeTable(TableChange::kRemoved, *a.database, name));
                    continue;
                }
                TableChange change(TableChange::kChanged, name);
                if (CompareTable(*a.database, *b.database, name, &change)) {
                    tables_.push_back(std::move(change));
                }
                // Counts the tables present in both, changed or not, for the line that reports no
                // differences.
                ++tablesCompared_;
            }
            for (const std::string& name : b.tables) {
                if (std::find(a.tables.begin(), a.tables.end(), name) == a.tables.end()) {
                    tables_.push_back(WholeTable(TableChange::kAdded, *b.database, name));
                }
            }
        } catch (const engine::EngineException& error) {
            // Table changes found before the failure stay in the list and are still printed, but
            // the outcome is now kNotCompared and the exit status tells of trouble.
            NotCompared(std::string("cannot ") + step + ": " + error.what());
        }
    }

    // A file that was not compared also has an entry in the list, so the projects count as equal
    // only when everything listed could be compared.
    bool equal() const {
        return files_.empty() && tables_.empty() && database_.kind == DatabaseOutcome::kSame;
    }
    // Whether some part could not be compared. Real differences may have been found as well, so
    // RunDiff asks this before equal().
    bool trouble() const {
        if (database_.kind == DatabaseOutcome::kNotCompared) return true;
        return std::any_of(files_.begin(), files_.end(), [](const FileChange& change) {
            return change.kind == FileChange::kNotCompared;
        });
    }

    // stat: one line per file and table, without the lines of detail.
    void PrintText(const ProjectSide& from, const ProjectSide& to, bool stat) const;
    void PrintJson(const ProjectSide& from, const ProjectSide& to) const;

private:
    void NotCompared(std::string reason) {
        database_.kind = DatabaseOutcome::kNotCompared;
        database_.reason = std::move(reason);
    }

    // Describes a table that only one database has. Just the row count of that side is set, the
    // other stays 0, and the printing picks the count by the kind.
    static TableChange WholeTable(TableChange::Kind kind, engine::Database& database,
                                  const std::string& name) {
        TableChange change(kind, name);
        engine::Recordset rows(&database);
        rows.Open(engine::kOpenSnapshot, name.c_str(), engine::kReadOnly);
        change.fields = FieldsOf(rows);
        (kind == TableChange::kAdded ? change.toRows : change.fromRows) = CountRows(rows);
        return change;
    }

    // Fills *change for a file present in both; false when they are equal.
    static bool CompareFile(ProjectSide& from, ProjectSide& to, const char* kind,
                            const std::string& name, FileChange* change) {
        // Only the sizes from the listing are known for such a name. Different sizes prove a
        // change; equal sizes prove nothing, so the file is reported as not compared.
        if (!NameableByDataPath(name)) {
            if (change->fromSize == change->toSize) {
                change->kind = FileChange::kNotCompared;
                change->reason = "no data path can name it";
                return true;
            }
            change->bodyChanged = true;
            change->body = {change->fromSize, change->toSize, -1};
            return true;
        }
        // Equal sizes: every byte decides, read in pieces so that no size is
        // too large, and a file of up to a piece in one read. Different
        // sizes: the bodies differ, and the headers alone are read.
        const std::string dataPath = std::string(kind) + "!All!" + name;
        const size_t firstPiece =
            change->fromSize == change->toSize ? PieceFor(change->fromSize, 0) : kHeaderBytes;
        std::string a, b;
        // The sizes as read, should they have changed since the listing.
        int32_t result =
            ReadDataPiece(from.handle.get(), dataPath, 0, firstPiece, &a, &change->fromSize);
        if (result == DBERR_NONE) {
            result = ReadDataPiece(to.handle.get(), dataPath, 0, firstPiece, &b, &change->toSize);
        }
        // The headers are copied out first because a and b are moved into FirstBodyDifference.
        std::string headerA = a.substr(0, kHeaderBytes), headerB = b.substr(0, kHeaderBytes);
        int64_t first = -1;
        // The sizes are tested again since the reads have just renewed them. If they have become
        // equal, the bodies are compared from the 64 bytes at hand onwards; if they now differ,
        // that alone makes the file changed and first stays -1.
        if (result == DBERR_NONE && change->fromSize == change->toSize) {
            result = FirstBodyDifference(from, to, dataPath, change->fromSize, std::move(a),
                                         std::move(b), &first);
        }
        if (result != DBERR_NONE) {
            change->kind = FileChange::kNotCompared;
            change->reason = "cannot be read: " + DescribeResult(result, ResultSource::kProject);
            return true;
        }
        a = std::move(headerA);  // the headers, to compare on from here
        b = std::move(headerB);
        // A file is equal only when its size, its whole header with the comment and its body all
        // agree.
        if (change->fromSize == change->toSize && a == b && first < 0) return false;
        change->fromComment = CommentOf(a);
        change->toComment = CommentOf(b);
        const std::string_view rawA(a), rawB(b);
        // substr throws when it starts beyond the end, so the start is held to the length: for a
        // file of 2 bytes it is 2, and the comment is empty.
        change->commentChanged = rawA.substr(std::min(kCommentOffset, a.size()), kCommentBytes) !=
                                 rawB.substr(std::min(kCommentOffset, b.size()), kCommentBytes);
        // The comment is not part of this test, so a file with nothing but a new comment has no
        // header change.
        change->headerChanged = HostHeaderOf(a) != HostHeaderOf(b);
        if (change->headerChanged) {
            // The bytes kept here are the whole header as read, comment included, while the
            // offsets leave the comment out.
            change->fromHeader = a;
            change->toHeader = b;
            change->headerOffsets = DifferingOffsets(a, b);
        }
        // A file shorter than its header has a body of 0 bytes; the plain unsigned subtraction
        // would wrap. 1000 bytes leave a body of 936, 40 bytes leave 0.
        const uint64_t fromBody =
            change->fromSize > kHeaderBytes ? change->fromSize - kHeaderBytes : 0;
        const uint64_t toBody = change->toSize > kHeaderBytes ? change->toSize - kHeaderBytes : 0;
        change->bodyChanged = change->fromSize != change->toSize || first >= 0;
        change->body = {fromBody, toBody, first};
        return true;
    }

    // The first offset in the bodies of two files of size bytes (counted
    // from the body's start) where they differ, or -1, comparing every byte
    // piece by piece from a and b, the files' first bytes as read; the
    // library's result. A file that changed its size meanwhile differs where
    // the shorter one ends.
    static int32_t FirstBodyDifference(ProjectSide& from, ProjectSide& to,
                                       const std::string& dataPath, uint64_t size, std::string a,
                                       std::string b, int64_t* first) {
        *first = -1;
        uint64_t sizeA = 0, sizeB = 0;
        for (uint64_t offset = 0;;) {  // of the pieces a and b in their files
            // The part of this piece that belongs to the header: 64 at offset 0, and 0 from offset
            // 64 on. The header is compared by the caller and must not count as a difference of
            // the bodies.
            const size_t header = offset < kHeaderBytes ? kHeaderBytes - offset : 0;
            // The cut is held to the length of the piece, as a small file can end inside its
            // header.
            const std::string_view bodyA = std::string_view(a).substr(std::min(header, a.size()));
            const std::string_view bodyB = std::string_view(b).substr(std::min(header, b.size()));
            // The offset in the piece becomes one in the body. In the first piece at is already
            // right, as 0 + 64 - 64 adds nothing; for a later piece at offset 1000, a difference
            // at 5 gives 1000 + 0 - 64 + 5 = 941. offset + header is never below 64, so the result
            // is not negative.
            if (const int64_t at = FirstDifference(bodyA, bodyB); at >= 0) {
                *first = static_cast<int64_t>(offset + header - kHeaderBytes) + at;
                return DBERR_NONE;
            }
            // Moves on by the bytes really read, not by those asked for. An empty piece ends the
            // loop even before size is reached, because the offset would stand still from then on.
            offset += a.size();
            if (a.empty() || offset >= size) return DBERR_NONE;
            const size_t piece = PieceFor(size, offset);
            // Both files are read at the same offset with the same length, so the pieces can be
            // compared byte for byte.
            int32_t result = ReadDataPiece(from.handle.get(), dataPath, offset, piece, &a, &sizeA);
            if (result == DBERR_NONE) {
                result = ReadDataPiece(to.handle.get(), dataPath, offset, piece, &b, &sizeB);
            }
            if (result != DBERR_NONE) return result;
        }
    }

    // In the order of the data folders, and by name within each of them.
    std::vector<FileChange> files_;
    std::vector<TableChange> tables_;
    DatabaseOutcome database_;
    size_t tablesCompared_ = 0;
};

std::string FieldText(const engine::FieldInfo& field) {
    return Printable(field.name) + " " + FieldTypeName(field.type) + " " +
           std::to_string(field.size);
}

// The values are JSON already, so the result is a JSON array too, as JsonRow needs it: 1 and "a"
// give [1, "a"]. No values give [].
std::string RowText(const std::vector<std::string>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + values[i];
    return text + "]";
}

// Prints the two project folders, then the files, the database, the tables, and a last line with
// the totals. Names and reasons go through the Printable functions before they reach the terminal.
void Differ::PrintText(const ProjectSide& from, const ProjectSide& to, bool stat) const {
    std::printf("--- %s\n+++ %s\n", PrintablePath(NativePath(from.root)).c_str(),
                PrintablePath(NativePath(to.root)).c_str());
    // Indexed by FileChange::Kind, with one counter for each of its four values.
    size_t counts[4] = {0, 0, 0, 0};
    for (const FileChange& change : files_) {
        ++counts[change.kind];
        std::string name = PrintablePath(change.relative.native);
        // The separator at the end shows that the entry stands for a folder, not a file.
        if (change.folder) name += kHostSeparator;
        // The continue in a case goes on with the next file; only a changed file breaks out of the
        // switch and reaches the lines of detail.
        switch (change.kind) {
            case FileChange::kAdded:
                std::printf("added    %s (%" PRIu64 " bytes)\n", name.c_str(), change.toSize);
                continue;
            case FileChange::kRemoved:
                std::printf("removed  %s (%" PRIu64 " bytes)\n", name.c_str(), change.fromSize);
                continue;
            case FileChange::kNotCompared:
                std::printf("unknown  %s: not compared, %s\n", name.c_str(),
                            Printable(change.reason).c_str());
                continue;
            case FileChange::kChanged:
                break;
        }
        if (stat) {
            // The second size is given only when it differs: "(10 bytes)" or "(10 -> 12 bytes)".
            // The temporary string lives until printf has returned.
            std::printf("changed  %s (%" PRIu64 "%s bytes)\n", name.c_str(), change.fromSize,
                        change.fromSize == change.toSize
                            ? ""
                            : (" -> " + std::to_string(change.toSize)).c_str());
            continue;
        }
        std::printf("changed  %s\n", name.c_str());
        if (change.commentChanged) {
            std::printf("           comment: %s -> %s\n", Quoted(change.fromComment).c_str(),
                        Quoted(change.toComment).c_str());
        }
        if (change.headerChanged) {
            std::printf("           header: bytes %s differ\n", change.headerOffsets.c_str());
        }
        if (change.bodyChanged) {
            std::string line = "           body: " + std::to_string(change.body.fromSize);
            if (change.body.fromSize != change.body.toSize) {
                line += " -> " + std::to_string(change.body.toSize);
            }
            line += " bytes";
            if (change.body.firstDifference >= 0) {
                line += ", first difference at byte " + std::to_string(change.body.firstDifference);
            }
            std::printf("%s\n", line.c_str());
        }
    }
    if (database_.kind == DatabaseOutcome::kAdded) std::printf("added    %s\n", kDatabase);
    if (database_.kind == DatabaseOutcome::kRemoved) std::printf("removed  %s\n", kDatabase);
    if (database_.kind == DatabaseOutcome::kNotCompared) {
        std::printf("unknown  %s: not compared, %s\n", kDatabase,
                    Printable(database_.reason).c_str());
    }
    // Indexed by TableChange::Kind, which has three values.
    size_t tableCounts[3] = {0, 0, 0};
    for (const TableChange& change : tables_) {
        ++tableCounts[change.kind];
        const std::string name = Printable(change.name);
        if (change.kind != TableChange::kChanged) {
            const size_t rows =
                change.kind == TableChange::kAdded ? change.toRows : change.fromRows;
            std::printf("table %s  %s (%s, %s)\n",
                        change.kind == TableChange::kAdded ? "added  " : "removed", name.c_str(),
                        Counted(change.fields.size(), "field", "fields").c_str(),
                        Counted(rows, "row", "rows").c_str());
            continue;
        }
        if (stat) {
            std::printf("table changed  %s (%s, %zu -> %zu rows)\n", name.c_str(),
                        Counted(change.differingRows, "differing row", "differing rows").c_str(),
                        change.fromRows, change.toRows);
            continue;
        }
        std::printf("table changed  %s\n", name.c_str());
        for (const FieldChange& field : change.fieldChanges) {
            if (field.kind == FieldChange::kAdded) {
                std::printf("           field added: %s\n", FieldText(field.to).c_str());
            } else if (field.kind == FieldChange::kRemoved) {
                std::printf("           field removed: %s\n", FieldText(field.from).c_str());
            } else {
                std::printf("           field changed: %s -> %s\n", FieldText(field.from).c_str(),
                            FieldText(field.to).c_str());
            }
        }
        if (change.fromRows != change.toRows) {
            std::printf("           rows: %zu -> %zu\n", change.fromRows, change.toRows);
        }
        for (const RowDifference& row : change.rows) {
            // A row that one side lacks shows as "(none)", which differs from "[]", a row without
            // common fields.
            std::printf("           row %zu: %s -> %s\n", row.row,
                        row.inFrom ? RowText(row.from).c_str() : "(none)",
                        row.inTo ? RowText(row.to).c_str() : "(none)");
        }
        // With 8 differing rows, 5 are shown and this line says 3 more.
        if (change.differingRows > change.rows.size()) {
            std::printf("           ... %zu more differing rows\n",
                        change.differingRows - change.rows.size());
        }
    }
    // Without differences both sides hold the same file names, so counting those of one side is
    // enough.
    if (equal()) {
        size_t compared = 0;
        for (const auto& folder : from.files) compared += folder.size();
        std::printf("no differences (%s, %s)\n", Counted(compared, "file", "files").c_str(),
                    Counted(tablesCompared_, "table", "tables").c_str());
        return;
    }
    // The totals cover files and tables. A database added, removed or not compared has its own
    // line above and is not counted here.
    std::printf(
        "files: %zu added, %zu removed, %zu changed%s; tables: %zu added, %zu removed, "
        "%zu changed\n",
        counts[FileChange::kAdded], counts[FileChange::kRemoved], counts[FileChange::kChanged],
        counts[FileChange::kNotCompared] != 0
            ? (", " + std::to_string(counts[FileChange::kNotCompared]) + " not compared").c_str()
            : "",
        tableCounts[TableChange::kAdded], tableCounts[TableChange::kRemoved],
        tableCounts[TableChange::kChanged]);
}

// One side of a file: its full path below that project's folder, and its size there.
std::string JsonSide(const std::string& root, const ItemPath& relative, uint64_t size) {
    return "{" + JsonPathFields(Below(root, relative)) + ", \"size\": " + std::to_string(size) +
           "}";
}

// Always gives an array. PrintJson also uses it for the single field of a field change, so "from"
// and "to" there are arrays of one object.
std::string JsonFields(const std::vector<engine::FieldInfo>& fields) {
    std::string json = "[";
    for (size_t i = 0; i < fields.size(); ++i) {
        json += std::string(i == 0 ? "" : ", ") + "{\"name\": " + JsonString(fields[i].name) +
                ", \"type\": " + std::to_string(fields[i].type) +
                ", \"type_name\": " + JsonString(FieldTypeName(fields[i].type)) +
                ", \"size\": " + std::to_string(fields[i].size) + "}";
    }
    return json + "]";
}

std::string JsonRow(bool present, const std::vector<std::string>& values) {
    return present ? RowText(values) : "null";
}

// Builds the whole document in one string and writes it at the end. The members of a changed file
// are always there, with null for a comment, header or body that is the same, so that a reader
// need not test for missing names.
void Differ::PrintJson(const ProjectSide& from, const ProjectSide& to) const {
    std::string json = "{\"from\": {" + JsonPathFields(LibraryItemPath(from.root)) +
                       "}, \"to\": {" + JsonPathFields(LibraryItemPath(to.root)) +
                       "},\n \"files\": [";
    // The first entry gets a line break alone, each later one a comma before it. An empty list
    // keeps its brackets together as [].
    const char* separator = "\n  ";
    for (const FileChange& change : files_) {
        json += separator;
        separator = ",\n  ";
        std::string name = "\"name\": " + JsonString(change.relative.native) +
                           ", \"library_name\": " + JsonString(change.relative.library);
        // A name that is not UTF-8 has its exact bytes added in hexadecimal, since JSON text is
        // Unicode and cannot hold them as they are.
        if (!IsUtf8(change.relative.native)) {
            name += ", \"name_bytes\": \"" + Hex(change.relative.native) + "\"";
        }
        // A whole folder has no size on either side, so it gets only its name and the reason.
        if (change.folder) {
            json += "{\"change\": \"not_compared\", \"folder\": true, " + name +
                    ", \"reason\": " + JsonString(change.reason) + "}";
            continue;
        }
        switch (change.kind) {
            case FileChange::kAdded:
                json += "{\"change\": \"added\", " + name +
                        ", \"to\": " + JsonSide(to.root, change.relative, change.toSize) + "}";
                continue;
            case FileChange::kRemoved:
                json += "{\"change\": \"removed\", " + name +
                        ", \"from\": " + JsonSide(from.root, change.relative, change.fromSize) +
                        "}";
                continue;
            case FileChange::kNotCompared:
                json += "{\"change\": \"not_compared\", " + name +
                        ", \"from\": " + JsonSide(from.root, change.relative, change.fromSize) +
                        ", \"to\": " + JsonSide(to.root, change.relative, change.toSize) +
                        ", \"reason\": " + JsonString(change.reason) + "}";
                continue;
            case FileChange::kChanged:
                break;
        }
        json += "{\"change\": \"changed\", " + name +
                ", \"from\": " + JsonSide(from.root, change.relative, change.fromSize) +
                ", \"to\": " + JsonSide(to.root, change.relative, change.toSize);
        json += ", \"comment\": " + (change.commentChanged
                                         ? "{\"from\": " + JsonString(change.fromComment) +
                                               ", \"to\": " + JsonString(change.toComment) + "}"
                                         : std::string("null"));
        json += ", \"header\": " +
                (change.headerChanged ? "{\"from\": " + JsonString(Hex(change.fromHeader)) +
                                            ", \"to\": " + JsonString(Hex(change.toHeader)) +
                                            ", \"bytes\": " + JsonString(change.headerOffsets) + "}"
                                      : std::string("null"));
        json += ", \"body\": ";
        if (change.bodyChanged) {
            json += "{\"from_size\": " + std::to_string(change.body.fromSize) +
                    ", \"to_size\": " + std::to_string(change.body.toSize) +
                    ", \"first_difference\": " +
                    (change.body.firstDifference >= 0 ? std::to_string(change.body.firstDifference)
                                                      : std::string("null")) +
                    "}";
        } else {
            json += "null";
        }
        json += "}";
    }
    json += std::string(files_.empty() ? "" : "\n ") + "],\n \"database\": ";
    // null says only that there is nothing to tell about the database as a whole; changed tables
    // are in the list that follows.
    switch (database_.kind) {
        case DatabaseOutcome::kSame:
            json += "null";
            break;
        case DatabaseOutcome::kAdded:
            json += "{\"change\": \"added\"}";
            break;
        case DatabaseOutcome::kRemoved:
            json += "{\"change\": \"removed\"}";
            break;
        case DatabaseOutcome::kNotCompared:
            json +=
                "{\"change\": \"not_compared\", \"reason\": " + JsonString(database_.reason) + "}";
            break;
    }
    json += ",\n \"tables\": [";
    separator = "\n  ";
    for (const TableChange& change : tables_) {
        json += separator;
        separator = ",\n  ";
        const std::string name = "\"table\": " + JsonString(change.name);
        if (change.kind != TableChange::kChanged) {
            const bool added = change.kind == TableChange::kAdded;
            json += std::string("{\"change\": \"") + (added ? "added" : "removed") + "\", " + name +
                    ", \"fields\": " + JsonFields(change.fields) +
                    ", \"rows\": " + std::to_string(added ? change.toRows : change.fromRows) + "}";
            continue;
        }
        json += "{\"change\": \"changed\", " + name + ", \"fields\": [";
        for (size_t i = 0; i < change.fieldChanges.size(); ++i) {
            const FieldChange& field = change.fieldChanges[i];
            json += i == 0 ? "" : ", ";
            if (field.kind == FieldChange::kAdded) {
                json += "{\"change\": \"added\", \"to\": " + JsonFields({field.to}) + "}";
            } else if (field.kind == FieldChange::kRemoved) {
                json += "{\"change\": \"removed\", \"from\": " + JsonFields({field.from}) + "}";
            } else {
                json += "{\"change\": \"changed\", \"from\": " + JsonFields({field.from}) +
                        ", \"to\": " + JsonFields({field.to}) + "}";
            }
        }
        json += "], \"rows\": {\"from\": " + std::to_string(change.fromRows) +
                ", \"to\": " + std::to_string(change.toRows) +
                "}, \"differing_rows\": " + std::to_string(change.differingRows) +
                ", \"first_differing_rows\": [";
        // At most five rows are listed, while differing_rows holds the full count. A side without
        // the row is null.
        for (size_t i = 0; i < change.rows.size(); ++i) {
            const RowDifference& row = change.rows[i];
            json += std::string(i == 0 ? "" : ", ") + "{\"row\": " + std::to_string(row.row) +
                    ", \"from\": " + JsonRow(row.inFrom, row.from) +
                    ", \"to\": " + JsonRow(row.inTo, row.to) + "}";
        }
        json += "]}";
    }
    json += std::string(tables_.empty() ? "" : "\n ") +
            "],\n \"equal\": " + (equal() ? "true" : "false") + "}\n";
    // Written by length in one call, so the text needs no formatting and no end mark.
    std::fwrite(json.data(), 1, json.size(), stdout);
}

}  // namespace

// Takes four arguments, folder and name of the first project and then of the second. The first is
// "from" and the second "to", which decides what counts as added or removed. Both must load before
// anything is compared.
int RunDiff(const Invocation& call) {
    ProjectSide from, to;
    Differ differ;
    if (int status = differ.Load(call.args[0], call.args[1], &from); status != kExitOk) {
        return status;
    }
    if (int status = differ.Load(call.args[2], call.args[3], &to); status != kExitOk) {
        return status;
    }
    // Reads through both handles, so it has to come before they are closed. The printing
    // afterwards works from the gathered results and needs no open project.
    differ.CompareFiles(from, to, call.Has("--progress"));
    differ.CompareDatabases(from, to);
    (void)DBProjectClose(from.handle.get());  // always 0
    (void)DBProjectClose(to.handle.get());
    // With --json the option --stat has no effect.
    if (call.Has("--json")) {
        if (!Quiet()) differ.PrintJson(from, to);
    } else if (!Quiet()) {  // --quiet: the exit status alone tells
        differ.PrintText(from, to, call.Has("--stat"));
    }
    // Trouble goes first: a file not compared makes equal() false too, and would otherwise be
    // taken for a plain difference.
    if (differ.trouble()) return kExitTrouble;
    return differ.equal() ? kExitOk : kExitFailure;
}

}  // namespace qdproj
