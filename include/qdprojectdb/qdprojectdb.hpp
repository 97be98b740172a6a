// qdprojectdb: the exported classes, for hosts that link against the library
// directly. The C functions of qdprojectdb.h forward to the members of
// QDDatabaseProject unchanged.
#ifndef QDPROJECTDB_QDPROJECTDB_HPP_
#define QDPROJECTDB_QDPROJECTDB_HPP_

#include <cstdint>
#include <string>

#include "qdprojectdb/qdprojectdb.h"

class QDDatabase;
class QDDatabaseApplicationProject;

// Splits a data path ("Parameter!Body!DATA1.MPM") into its tokens and tells
// its form: an SQL statement, a list of tokens, or a single token. Works on
// bytes; blanks are space and tab, the separator is '!'.
class QDPROJECTDB_API QDStringSIL {
public:
    static constexpr int32_t kTextSize = 513;   // 511 bytes of text at most, and the NUL
    static constexpr int32_t kMaxTokens = 100;
    static constexpr int32_t kTokenSize = 256;  // a token holds at most 255 bytes

    QDStringSIL();
    QDStringSIL(const QDStringSIL& other);
    QDStringSIL& operator=(const QDStringSIL& other);
    virtual ~QDStringSIL();

    // Prepares the analysis of text (NULL is empty). Returns SIL_OK, or
    // SIL_TOO_LONG for 512 bytes or more, which leaves the text empty.
    int32_t Create(const char* text);
    // Returns SIL_OK with the form, the token count and a pointer to the first
    // token; SIL_TOO_LONG when a token reaches 256 bytes; SIL_TOO_MANY_TOKENS
    // at a 101st token (the first 100 stay stored); DBERR_NO_MEMORY when a
    // token cannot be stored. After SIL_FORM_SQL, count and tokens are not
    // written; after a failure, nothing is. NULL outputs are not written.
    // The tokens live in this object: read them while it lives, before the
    // next analysis. Entries beyond the count keep what an earlier analysis
    // on this object stored.
    int32_t LexicalAnalyze(int32_t* form, int32_t* count, std::string** tokens);

private:
    int32_t CheckSQL();
    int32_t FrontBlankOff();
    char GetChar();
    int32_t GetString(char delimiter, int32_t maximum, char* output);
    int32_t GetToken(int32_t maximum, char* output);
    int32_t RearBlankOff(char* string);

    char text[kTextSize];
    int32_t position;
    std::string tokens[kMaxTokens];
    int32_t tokenCount;
};

// The project handle: ObjectNew hands one out, every DB function takes it.
// A project is open exactly when projectName is not empty. Copies are
// memberwise: both pointers are shared, not duplicated.
class QDPROJECTDB_API QDDatabaseProject {
public:
    static constexpr int kKindCount = 13;

    QDDatabaseProject();
    QDDatabaseProject(const QDDatabaseProject& other);
    QDDatabaseProject& operator=(const QDDatabaseProject& other);
    // Releases the strings only: an open application project is neither
    // closed nor destroyed (close it first).
    virtual ~QDDatabaseProject();

    int32_t DBProjectCreate(const char* folder, const char* projectName);
    int32_t DBProjectOpen(const char* folder, const char* projectName);
    int32_t DBProjectClose();
    int32_t DBProjectCopy(const char* sourceFolder, const char* sourceName, const char* dataPath,
                          const char* destinationFolder, const char* destinationName,
                          int32_t copyMode);
    int32_t DBProjectDelete(const char* folder, const char* projectName);
    int32_t DBProjectDelete(const char* dataPath);
    int32_t DBProjectRead(const char* dataPath, int32_t* size, void* buffer);
    int32_t DBProjectWrite(const char* dataPath, int32_t size, void* buffer);

    int32_t DBApplicationProjectOpen(const char* folder, const char* projectName, int32_t kind);
    int32_t DBApplicationProjectClose();
    int32_t DBApplicationProjectFileListRead(int32_t* count, STFILEINFO* records);
    int32_t DBApplicationProjectRead(const char* dataName, uint16_t type, uint8_t subType,
                                     int32_t* count, STGROVEDATA* entries);
    int32_t DBApplicationProjectWrite(const char* dataName, uint16_t type, uint8_t subType,
                                      int32_t count, STGROVEDATA* entries);

    // The file type code of a name's extension (10 for none). Returns 0.
    int32_t GetFileType(const char* fileName, uint16_t* type);
    // The 32-byte comment of the data file workPath\name into comment[33];
    // 32 blanks when it cannot be read. Returns 0.
    int32_t ReadFileComment(const char* name, char* comment);

    std::string projectPath;          // folder of the project the handle works on
    std::string projectName;          // not empty exactly while a project is open
    std::string projectFilePath;      // Project.inf after open, ProjectDB.mdb after create
    std::string kindNames[kKindCount];  // "Project" ... "Trace", never changed
    std::string workPath;             // folder of the last data operation's kind
    std::string copySourcePath;       // source folder of the last copy
    std::string copyDestinationPath;  // destination folder of the last copy
    QDDatabase* creationDatabase;     // set only while a project database is being made
    QDDatabaseApplicationProject* applicationProject;  // owned; null when none is open

private:
    int32_t ReadHeader(const char* kind, const char* name, int32_t* size, STFILEHEADER* header);
    int32_t ReadBody(const char* kind, const char* name, int32_t* size, void* buffer);
    int32_t ReadAll(const char* kind, const char* name, int32_t* size, void* buffer);
    int32_t ReadList(const char* kind, int32_t* size, char* buffer);
    int32_t ReadCount(const char* kind, int32_t* size, int32_t* count);
    int32_t WriteHeader(const char* kind, const char* name, int32_t size, STFILEHEADER* header);
    int32_t WriteBody(const char* kind, const char* name, int32_t size, void* buffer);
    int32_t WriteAll(const char* kind, const char* name, int32_t size, void* buffer);
};

#endif  // QDPROJECTDB_QDPROJECTDB_HPP_
