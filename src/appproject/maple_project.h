// Maple projects: the data files lie in three resource folders below the
// project folder and their extensions tell the types:
//   Resource\              parameters (type 2)
//   Resource\POU\Body\     programs (type 1) and the SFC file (type 13)
//   Resource\Others\       everything else
// Every data item is one file. Comments are bytes 4 to 35 of each file.
#ifndef QDPROJECTDB_APPPROJECT_MAPLE_PROJECT_H_
#define QDPROJECTDB_APPPROJECT_MAPLE_PROJECT_H_

#include "appproject/application_project.h"

class QDDatabaseMapleProject : public QDDatabaseApplicationProject {
public:
    using QDDatabaseApplicationProject::QDDatabaseApplicationProject;

    // The type of the extension, the sub-type of the program and comment files
    // with fixed names; .mfg files and .mfp files other than MAIN-SFC.mfp are
    // type 0; an unknown extension is type 10. Returns 0.
    Result ClassifyFile(std::string_view fileName, uint16_t* type, uint8_t* subType) override;
    // Bytes 4 to 35 of the file; blanks where it has none or cannot be opened.
    // Returns 0.
    Result ReadComment(std::string_view path,
                       qdprojectdb::appproject::CommentBuffer& comment) override;
    // One file: a fixed name for programs 1-4, comments 1-4 and 11, and the SFC
    // file (type 13); otherwise the data name, with the type's extension when
    // it has none (type 10: as given). DBERR_BAD_DATA_TYPE (count untouched),
    // DBERR_BAD_FILE_NAME (count set), DBERR_NAME_TOO_LONG.
    Result ResolveFiles(std::string_view dataName, uint16_t type, uint8_t subType,
                        std::string* folder, int32_t* count,
                        std::vector<std::string>* names) override;
    // The three resource folders, in the order above, into one array.
    Result FileListRead(int32_t* count, STFILEINFO* records, uint64_t* sizes = nullptr) override;
    ~QDDatabaseMapleProject() override;
};

#endif  // QDPROJECTDB_APPPROJECT_MAPLE_PROJECT_H_
