// Cedar projects: one flat folder whose file extensions tell the types. A
// device memory item is four files of one base name; its three companions
// (.CQR, .CQG, .CQJ) are never listed and may be missing.
#ifndef QDPROJECTDB_APPPROJECT_CEDAR_PROJECT_H_
#define QDPROJECTDB_APPPROJECT_CEDAR_PROJECT_H_

#include "appproject/application_project.h"

class QDDatabaseCedarProject : public QDDatabaseApplicationProject {
public:
    using QDDatabaseApplicationProject::QDDatabaseApplicationProject;

    // The type of the extension (.CPR 1 ... .CQF 9, .TXS 11), sub-type 0; any
    // other extension is type 0. Returns 0.
    Result ClassifyFile(std::string_view fileName, uint16_t* type, uint8_t* subType) override;
    // Bytes 4 to 35 of the file; blanks where it has none or cannot be opened.
    // Returns 0.
    Result ReadComment(std::string_view path,
                       qdprojectdb::appproject::CommentBuffer& comment) override;
    // Every item lies in the project folder and is named from the data name:
    // with the type's extension appended (types 1-9, 11; type 4 gives four
    // files), or as given (type 10). The sub-type is ignored.
    // DBERR_BAD_FILE_NAME (no data name: count untouched; a wrong extension:
    // count set), DBERR_BAD_DATA_TYPE, DBERR_NAME_TOO_LONG.
    Result ResolveFiles(std::string_view dataName, uint16_t type, uint8_t subType,
                        std::string* folder, int32_t* count,
                        std::vector<std::string>* names) override;
    ~QDDatabaseCedarProject() override;
};

#endif  // QDPROJECTDB_APPPROJECT_CEDAR_PROJECT_H_
