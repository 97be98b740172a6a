/*
 * qdprojectdb: the project database library of the engineering package.
 *
 * C interface: the exported functions, the records they exchange with hosts,
 * every result code, and the platform set-up calls of this build. Valid C99
 * and C++. Every size, count and result is a 32-bit signed value.
 */
#ifndef QDPROJECTDB_QDPROJECTDB_H_
#define QDPROJECTDB_QDPROJECTDB_H_

#include <stddef.h>
#include <stdint.h>

/* QDPROJECTDB_API marks what the library exports. A host that links the
 * library statically (not as a DLL) defines QDPROJECTDB_STATIC before it
 * includes this header. QDPROJECTDB_CALL is the calling convention of every
 * exported function: on Windows __cdecl whatever the compiler's default, so
 * names stay undecorated and the caller removes the arguments. */
#if defined(_WIN32)
#if defined(QDPROJECTDB_STATIC)
#define QDPROJECTDB_API
#elif defined(QDPROJECTDB_BUILDING)
#define QDPROJECTDB_API __declspec(dllexport)
#else
#define QDPROJECTDB_API __declspec(dllimport)
#endif
#define QDPROJECTDB_CALL __cdecl
#else
#define QDPROJECTDB_API __attribute__((visibility("default")))
#define QDPROJECTDB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Result codes. 0 is success; the values are fixed bit for bit.            */
/* ------------------------------------------------------------------------ */

#define DBERR_NONE ((int32_t)0x00000000)
#define DBERR_NO_MEMORY ((int32_t)0x03000002)
#define DBERR_FILE_CREATE ((int32_t)0x03010001)
#define DBERR_FILE_OPEN ((int32_t)0x03010002)
#define DBERR_BUFFER_SIZE ((int32_t)0x03010003)
#define DBERR_BAD_DATA_PATH ((int32_t)0x03010004)
#define DBERR_NAME_TOO_LONG ((int32_t)0x03010005)
#define DBERR_FILE_NOT_FOUND ((int32_t)0x03010006)
#define DBERR_FILE_TOO_SHORT ((int32_t)0x03010007)
#define DBERR_ALREADY_EXISTS ((int32_t)0x03010008)
#define DBERR_NOT_FOUND ((int32_t)0x03010009)
#define DBERR_REMOVE ((int32_t)0x0301000a)
#define DBERR_ALREADY_OPEN ((int32_t)0x0301000b)
#define DBERR_BAD_FILE_NAME ((int32_t)0x0301000c)
#define DBERR_FILE_READ ((int32_t)0x0301000d)
#define DBERR_WRITE ((int32_t)0x0301000e)
#define DBERR_FILE_SEEK ((int32_t)0x0301000f)
#define DBERR_FILE_CLOSE ((int32_t)0x03010010)
#define DBERR_FOLDER_CREATE ((int32_t)0x03010011)
#define DBERR_COPY ((int32_t)0x03010012)
#define DBERR_PATH_TOO_LONG ((int32_t)0x03010013)
#define DBERR_BAD_PROJECT_KIND ((int32_t)0x03010014)
#define DBERR_BAD_DATA_TYPE ((int32_t)0x03010015)
#define DBERR_BAD_SUB_TYPE ((int32_t)0x03010016)
#define DBERR_DISK_FULL ((int32_t)0x03010017)
#define DBERR_DB_NOT_READY ((int32_t)0x03ff0001)
#define DBERR_DB_ALREADY_OPEN ((int32_t)0x03ff0002)
#define DBERR_DB_WORKSPACE ((int32_t)0x03ff0003)
#define DBERR_DB_OPEN ((int32_t)0x03ff0004)
#define DBERR_DB_NO_RECORDSET ((int32_t)0x03ff0005)
#define DBERR_DB_CLOSE ((int32_t)0x03ff0006)
#define DBERR_DB_RECORDSET_CLOSE ((int32_t)0x03ff0007)
#define DBERR_DB_NOT_OPEN ((int32_t)0x03ff0008)
#define DBERR_DB_RECORDSET_OPEN ((int32_t)0x03ff0009)
#define DBERR_DB_ENGINE ((int32_t)0x03ff0112)

/* Results and forms of the data path lexer. The data operations pass the
 * lexer's failures 1 and 2 on to the host unchanged. */
#define SIL_OK ((int32_t)0)
#define SIL_TOO_LONG ((int32_t)1)
#define SIL_TOO_MANY_TOKENS ((int32_t)2)
#define SIL_FORM_SQL ((int32_t)1)
#define SIL_FORM_LIST ((int32_t)2)
#define SIL_FORM_SINGLE ((int32_t)3)

/* Tool kinds of DBApplicationProjectOpen. */
#define DB_APP_MAPLE ((int32_t)1)
#define DB_APP_BIRCH ((int32_t)2)
#define DB_APP_CEDAR ((int32_t)3)

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */

/* One listed file: 57 bytes, packed, record i of an array at byte 57 * i. */
#pragma pack(push, 1)
typedef struct _STFILEINFO {
    uint16_t fileType; /* file type code of the name's extension */
    char fileName[13]; /* name without folder, NUL-terminated, zero-padded */
    uint8_t subType;   /* listing: low 8 bits of the attributes; tools: sub-type */
    uint16_t fileTime; /* last write, local time, FAT time format */
    uint16_t fileDate; /* last write, local time, FAT date format */
    int32_t fileSize;  /* bytes; 0 when the size does not fit 31 bits */
    char comment[33];  /* 32 bytes of comment and a NUL */
} STFILEINFO;
#pragma pack(pop)

/* The 64-byte header in front of every data file. The library interprets only
 * the comment; the other bytes belong to the host and are kept unchanged. */
typedef struct _STFILEHEADER {
    uint8_t hostData[4];  /* offset 0 */
    char comment[32];     /* offset 4: file comment, system code page */
    uint8_t hostTail[28]; /* offset 36 */
} STFILEHEADER;

/* One file of an application project data item, in the host's buffer. */
typedef struct _STGROVEDATA {
    int32_t size; /* in: capacity or bytes to write; out: bytes read */
    void* data;   /* host buffer; NULL asks for the size only */
} STGROVEDATA;

#if defined(__cplusplus)
static_assert(sizeof(STFILEINFO) == 57, "STFILEINFO is 57 packed bytes");
static_assert(offsetof(STFILEINFO, fileName) == 2, "fileName at 2");
static_assert(offsetof(STFILEINFO, subType) == 15, "subType at 15");
static_assert(offsetof(STFILEINFO, fileTime) == 16, "fileTime at 16");
static_assert(offsetof(STFILEINFO, fileDate) == 18, "fileDate at 18");
static_assert(offsetof(STFILEINFO, fileSize) == 20, "fileSize at 20");
static_assert(offsetof(STFILEINFO, comment) == 24, "comment at 24");
static_assert(sizeof(STFILEHEADER) == 64, "STFILEHEADER is 64 bytes");
static_assert(offsetof(STFILEHEADER, comment) == 4, "comment at 4");
static_assert(sizeof(STGROVEDATA) == 2 * sizeof(void*), "STGROVEDATA is size, data");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(STFILEINFO) == 57, "STFILEINFO is 57 packed bytes");
_Static_assert(offsetof(STFILEINFO, comment) == 24, "comment at 24");
_Static_assert(sizeof(STFILEHEADER) == 64, "STFILEHEADER is 64 bytes");
_Static_assert(offsetof(STFILEHEADER, comment) == 4, "comment at 4");
#else
/* C99: a negative array size stops the build when a layout is wrong. */
typedef char qdprojectdb_check_fileinfo[(sizeof(STFILEINFO) == 57) ? 1 : -1];
typedef char qdprojectdb_check_fileheader[(sizeof(STFILEHEADER) == 64) ? 1 : -1];
#endif

/* ------------------------------------------------------------------------ */
/* The project handle and the exported functions                             */
/* ------------------------------------------------------------------------ */

#ifdef __cplusplus
class QDDatabaseProject;
#else
typedef struct QDDatabaseProject QDDatabaseProject;
#endif

/* A new handle with no project open, or NULL when it cannot be allocated. */
QDPROJECTDB_API QDDatabaseProject* QDPROJECTDB_CALL ObjectNew(void);
/* Frees a handle; NULL does nothing. Close an application project first. */
QDPROJECTDB_API void QDPROJECTDB_CALL ObjectDelete(QDDatabaseProject* project);

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCreate(QDDatabaseProject* project, const char* folder,
                                        const char* projectName);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectOpen(QDDatabaseProject* project, const char* folder,
                                      const char* projectName);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectClose(QDDatabaseProject* project);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCopy(QDDatabaseProject* project, const char* sourceFolder,
                                      const char* sourceName, const char* dataPath,
                                      const char* destinationFolder, const char* destinationName,
                                      int32_t copyMode);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectDelete(QDDatabaseProject* project, const char* folder,
                                        const char* projectName);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBDataDelete(QDDatabaseProject* project, const char* dataPath);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectRead(QDDatabaseProject* project, const char* dataPath,
                                      int32_t* size, void* buffer);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectWrite(QDDatabaseProject* project, const char* dataPath,
                                       int32_t size, void* buffer);

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectOpen(QDDatabaseProject* project, const char* folder,
                                                 const char* projectName, int32_t kind);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectClose(QDDatabaseProject* project);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectFileListRead(QDDatabaseProject* project, int32_t* count,
                                                         STFILEINFO* records);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectRead(QDDatabaseProject* project, const char* dataName,
                                                 uint16_t type, uint8_t subType, int32_t* count,
                                                 STGROVEDATA* entries);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectWrite(QDDatabaseProject* project, const char* dataName,
                                                  uint16_t type, uint8_t subType, int32_t count,
                                                  STGROVEDATA* entries);

/* ------------------------------------------------------------------------ */
/* Platform set-up of this build                                             */
/* ------------------------------------------------------------------------ */

/* Sets the process's multibyte code page: 0 (single-byte), 1252, 932, 936,
 * 949, 950 or 54936. Returns 0, or -1 (nothing changed) for another value. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetMultibyteCodePage(int32_t codePage);
/* The multibyte code page in force: the one last set, or before any set the
 * one the C library's LC_CTYPE names (0 for single-byte). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetMultibyteCodePage(void);

/* Whether every write of a data file (and a copy's destination) also flushes
 * the new file and then its folder to the disk before it returns, so that a
 * write that returned 0 survives a power cut: on is non-zero. Off (the
 * default), a write still replaces the file whole, so a crash of the process
 * leaves the old file or the new one, never a torn one; only the system's
 * own crash may lose the last writes. Process-wide. Returns 0. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetWriteThrough(int32_t on);

/* The file that holds this process's HKEY_LOCAL_MACHINE from now on; NULL
 * goes back to the built-in default. Returns 0. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryUseFile(const char* path);
/* Writes a string value under HKEY_LOCAL_MACHINE\key, making the key.
 * Keys are written with backslashes and without the hive. Returns 0, or
 * non-zero when the file cannot be written. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistrySetValue(const char* key, const char* name, const char* value);
/* Reads a string value. With value NULL, *size becomes the bytes needed,
 * terminator included; otherwise *size is the capacity on entry and the bytes
 * stored on return. Returns 0, 2 when the key or value is not there, 234 when
 * the capacity is too small (*size then tells what is needed), or
 * DBERR_BUFFER_SIZE when size is NULL. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryGetValue(const char* key, const char* name, char* value,
                                           int32_t* size);
/* Removes a value. Returns 0, or 2 when it was not there. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryDeleteValue(const char* key, const char* name);
/* Removes a key and its values. Returns 0, or 2 when it was not there. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryDeleteKey(const char* key);

/* Why the last call of this thread that failed did so: the operation's path
 * and the system's reason ("/srv/plc/P1/Project.inf: held by another
 * process"), or empty text when the last call succeeded or its failure had
 * no cause beyond its result code. With buffer NULL, *size becomes the bytes
 * needed, terminator included; otherwise *size is the capacity on entry, the
 * text is cut to fit and *size becomes the bytes stored, terminator included.
 * Returns 0, or DBERR_BUFFER_SIZE when size is NULL or *size is negative.
 * Asking does not clear the text. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetLastErrorText(char* buffer, int32_t* size);

/* For hosts that check projects: what a folder holds, links included, and
 * paths in the system's own form. */

/* Kinds of QDFOLDERENTRY::kind. */
#define QD_ENTRY_FILE ((int32_t)1)   /* a regular file */
#define QD_ENTRY_FOLDER ((int32_t)2) /* a folder */
#define QD_ENTRY_LINK ((int32_t)3)   /* a symbolic link: never followed */
#define QD_ENTRY_OTHER ((int32_t)4)  /* a device node, FIFO or socket: never opened */

/* One entry of a folder as QDListFolder reports it: 528 bytes. */
typedef struct _QDFOLDERENTRY {
    char name[512];     /* the name without folder, NUL-terminated */
    int32_t nameLength; /* bytes of the whole name; above 511 the name is cut */
    int32_t kind;       /* QD_ENTRY_... */
    uint64_t size;      /* bytes of a regular file; 0 for the other kinds */
} QDFOLDERENTRY;
typedef char qdprojectdb_check_folderentry[(sizeof(QDFOLDERENTRY) == 528) ? 1 : -1];

/* Lists every entry of the folder folder\below except "." and "..", in the
 * order of the library's listings (names compared after folding ASCII
 * letters to upper case), links and every other kind included. folder is
 * taken as the system resolves it (a project folder a host names); below is
 * a relative path of folders inside it (empty for folder itself, elements
 * separated by '\', or '/' on POSIX) of which no element is followed when it
 * is a link, and ".." is refused; nothing listed is followed or opened.
 * Size protocol in bytes: with entries NULL, *size becomes the bytes needed
 * (sizeof(QDFOLDERENTRY) per entry); otherwise *size is the capacity on entry
 * and the bytes stored on return. Returns 0; DBERR_BUFFER_SIZE when size is
 * NULL or negative, or when the entries do not fit (those that fit are
 * stored and *size tells the bytes needed); DBERR_NOT_FOUND when the folder
 * cannot be listed (missing, not a folder, reached through a link; the cause
 * in QDGetLastErrorText); DBERR_NO_MEMORY. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDListFolder(const char* folder, const char* below,
                                                      QDFOLDERENTRY* entries, int32_t* size);

/* The path as the operating system takes it: on POSIX each '\' that is not
 * the trail byte of a double-byte character in the current code page becomes
 * '/' (the library forms paths with '\'); on Windows the path unchanged.
 * Size protocol: with buffer NULL, *size becomes the bytes needed, terminator
 * included; otherwise *size is the capacity on entry and the bytes stored on
 * return. Returns 0, or DBERR_BUFFER_SIZE when size is NULL or negative, or
 * the capacity is too small (nothing stored, *size tells what is needed). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetNativePath(const char* path, char* buffer,
                                                         int32_t* size);

/* Whether the process's standard stream (0 input, 1 output, 2 error) is a
 * terminal: 1 or 0 (0 for any other number). For hosts that show progress to
 * a person only. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDIsTerminal(int32_t stream);

#ifdef __cplusplus
}
#endif

#endif /* QDPROJECTDB_QDPROJECTDB_H_ */
