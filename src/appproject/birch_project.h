// Birch projects: one flat folder. Programs, block programs, the setup and the
// comment files have fixed names chosen by the sub-type; device data, sampling
// traces, blocks, SFC traces and notes are files named by the user with a
// typed extension. Birch files carry no comment.
#ifndef QDPROJECTDB_APPPROJECT_BIRCH_PROJECT_H_
#define QDPROJECTDB_APPPROJECT_BIRCH_PROJECT_H_

#include "appproject/application_project.h"

class QDDatabaseBirchProject : public QDDatabaseApplicationProject {
public:
    using QDDatabaseApplicationProject::QDDatabaseApplicationProject;

    // Fixed names first (whole name, ASCII case folded), then the typed
    // extensions .BDN 4, .TXS 6, .BLK 7, .BSN 11, .BMT 10; anything else is
    // type 0. Returns 0.
    Result ClassifyFile(std::string_view fileName, uint16_t* type, uint8_t* subType) override;
    // Type 1 (sub-types 1-4): program, detail, memo and setup file; 2: setup
    // and network setup; 3 (5-10): one comment file; 13 (1-4): block program,
    // main program, setup; 4, 6, 7, 11: the data name with its extension; 10:
    // the data name as given. DBERR_BAD_SUB_TYPE, DBERR_BAD_FILE_NAME (count
    // set), DBERR_BAD_DATA_TYPE (count untouched), DBERR_NAME_TOO_LONG.
    Result ResolveFiles(std::string_view dataName, uint16_t type, uint8_t subType,
                        std::string* folder, int32_t* count,
                        std::vector<std::string>* names) override;
    ~QDDatabaseBirchProject() override;
};

#endif  // QDPROJECTDB_APPPROJECT_BIRCH_PROJECT_H_
