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
 * lexer's failures on to the host unchanged: SIL_TOO_LONG when a token of the
 * data path has 256 bytes or more, SIL_TOO_MANY_TOKENS when it has more than
 * 100 tokens. A data path is kind!operation!name ("Parameter!Body!DATA1.MPM"),
 * one file name of the project folder, or an SQL statement (first word
 * SELECT), which every data operation accepts and ignores. */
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

/* One listed file: 57 bytes, packed, record i of an array at byte 57 * i.
 * Filled by the List operation of DBProjectRead and by
 * DBApplicationProjectFileListRead. */
#pragma pack(push, 1)
typedef struct _STFILEINFO {
    uint16_t fileType; /* file type code of the name's extension */
    char fileName[13]; /* name without folder, NUL-terminated, zero-padded */
    uint8_t subType;   /* listing: low 8 bits of the attributes; tools: sub-type */
    uint16_t fileTime; /* last write, local time, FAT time format */
    uint16_t fileDate; /* last write, local time, FAT date format */
    int32_t fileSize;  /* bytes; INT32_MAX for a larger file (QDProjectListRead
                          gives every size whole) */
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

/* One file of an application project data item, in the host's buffer: an
 * array of them, one per file of the item in the tool's order, goes to
 * DBApplicationProjectRead and DBApplicationProjectWrite. */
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

/* Every function below but ObjectNew takes the handle first. A NULL handle
 * is refused with DBERR_NOT_FOUND; a handle that was freed must not be used
 * again, and a handle serves one caller at a time. Text is NUL-terminated,
 * in the process's multibyte code page; NULL text counts as empty. Every
 * failure leaves its cause, where there is one, for QDGetLastErrorText.
 * Besides the codes each call lists, any call that allocates returns
 * DBERR_NO_MEMORY when memory runs out. */
#ifdef __cplusplus
class QDDatabaseProject;
#else
typedef struct QDDatabaseProject QDDatabaseProject;
#endif

/* A new handle with no project open, or NULL when it cannot be allocated. */
QDPROJECTDB_API QDDatabaseProject* QDPROJECTDB_CALL ObjectNew(void);
/* Frees a handle; NULL does nothing. It closes nothing: close an
 * application project on it first (DBApplicationProjectClose), or it stays
 * allocated. */
QDPROJECTDB_API void QDPROJECTDB_CALL ObjectDelete(QDDatabaseProject* project);

/* Creates the project projectName in folder (its folder, Project.inf, the
 * project database ProjectDB.mdb from the template folder or made new, and
 * the Resource folders) and leaves it open on the handle. Returns 0;
 * DBERR_ALREADY_OPEN when a project is open on the handle;
 * DBERR_PATH_TOO_LONG when folder, separator and name pass 150 bytes;
 * DBERR_BAD_FILE_NAME for an empty name; DBERR_FILE_CREATE when the free
 * space cannot be determined or Project.inf cannot be created;
 * DBERR_DISK_FULL below 79936 free bytes; DBERR_ALREADY_EXISTS when the
 * folder already holds Project.inf or ProjectDB.mdb (nothing is touched);
 * DBERR_NOT_FOUND when the project database can neither be copied nor
 * made. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCreate(QDDatabaseProject* project, const char* folder,
                                        const char* projectName);
/* Opens the existing project projectName in folder; no file stays open.
 * Returns 0; DBERR_ALREADY_OPEN when a project is open on the handle (it
 * stays open); DBERR_PATH_TOO_LONG; DBERR_BAD_FILE_NAME for an empty name;
 * DBERR_FILE_OPEN when its Project.inf cannot be opened (missing, or held by
 * another process). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectOpen(QDDatabaseProject* project, const char* folder,
                                      const char* projectName);
/* Closes the project of the handle (an application project stays open).
 * Returns 0, also when none is open. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectClose(QDDatabaseProject* project);
/* Copies from the project sourceName in sourceFolder to the project
 * destinationName in destinationFolder (neither needs to be open): with the
 * data path "Project" or a single token the whole project (Project.inf
 * last), with kind!operation!name one data file of the kind's folder, which
 * must exist in the destination. copyMode 1 copies only when the destination
 * (its ProjectDB.mdb for a whole project) is not there; 2 overwrites; 0 (and
 * for one file any other value) copies nothing and tells whether it is
 * there. Returns 0; the lexer's SIL_TOO_LONG or SIL_TOO_MANY_TOKENS;
 * DBERR_PATH_TOO_LONG when a folder and its name pass 150 bytes;
 * DBERR_BAD_FILE_NAME for a file name with a separator, "." or "..";
 * DBERR_FILE_NOT_FOUND when the source file cannot be opened (a whole
 * project: the source holds no ProjectDB.mdb or cannot be listed);
 * DBERR_ALREADY_EXISTS when the destination is there (every mode but 2);
 * DBERR_NOT_FOUND in mode 0 when the destination file is not there;
 * DBERR_COPY when a copy fails, and for a whole project in mode 0 when the
 * destination holds no ProjectDB.mdb. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCopy(QDDatabaseProject* project, const char* sourceFolder,
                                      const char* sourceName, const char* dataPath,
                                      const char* destinationFolder, const char* destinationName,
                                      int32_t copyMode);
/* Removes the project projectName in folder from the disk: its files and
 * layout folders, then the folder. A delete that stopped half-way finishes
 * when run again. The handle's open state is not looked at. Returns 0;
 * DBERR_PATH_TOO_LONG; DBERR_BAD_FILE_NAME for an empty name;
 * DBERR_NOT_FOUND when folder and name are both empty, when the folder holds
 * none of Project.inf, ProjectDB.mdb and Resource, or when one of its
 * folders cannot be listed; DBERR_REMOVE when a file or folder cannot be
 * removed. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectDelete(QDDatabaseProject* project, const char* folder,
                                        const char* projectName);
/* Removes one data file of the open project (kind!operation!name; the
 * operation is not looked at), or with "Project" or a single token the
 * whole open project. Returns 0; the lexer's failures; DBERR_NOT_FOUND when
 * no project is open (nothing is removed) or a folder cannot be listed;
 * DBERR_BAD_FILE_NAME; DBERR_REMOVE when the file is missing, held,
 * read-only or cannot be removed. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBDataDelete(QDDatabaseProject* project, const char* dataPath);
/* Reads a data item of the open project by data path: kind!Header!name (the
 * 64-byte header), kind!Body!name (what follows it), kind!All!name (the
 * whole file), one file name of the project folder (the whole file),
 * kind!List (one STFILEINFO per data file of the kind; "Project" lists the
 * parameter, program and other folders) or kind!Count (an int32_t).
 * Size protocol: with buffer NULL, *size becomes the bytes needed (64 for a
 * header, 57 per record for a list); otherwise *size is the capacity on
 * entry and becomes the bytes stored. A list writes no record past the
 * capacity. For Count, buffer is an int32_t, *size at least 4 and set to 4.
 * Returns 0 (also, doing nothing, for an SQL statement); the lexer's
 * failures; DBERR_BAD_DATA_PATH when the operation is none of Header, Body,
 * All, List, Count or the kind none of the 13 data kinds;
 * DBERR_NAME_TOO_LONG when the file name passes 12 bytes;
 * DBERR_BAD_FILE_NAME for a name with a separator, "." or "..";
 * DBERR_BUFFER_SIZE when size is NULL or the capacity is below the data (a
 * negative one included), and, *size left as it was, also without a buffer
 * when the data passes what an int32_t holds (QDProjectReadAt reads items of
 * any size); DBERR_FILE_NOT_FOUND when the file cannot be opened;
 * DBERR_FILE_TOO_SHORT when it is shorter than its header; DBERR_FILE_READ
 * when reading it fails. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectRead(QDDatabaseProject* project, const char* dataPath,
                                      int32_t* size, void* buffer);
/* Writes size bytes from buffer as a data item of the open project:
 * kind!Header!name writes the first 64 bytes as the header (in place; a
 * missing file is made of the header alone), kind!Body!name replaces what
 * follows the header (keeping the header there, or a blank one), and
 * kind!All!name or one file name of the project folder the whole file. A
 * file is replaced whole: on any failure the old one stays as it was.
 * Returns 0 (also, doing nothing, for an SQL statement); the lexer's
 * failures; DBERR_BAD_DATA_PATH when the operation is none of Header, Body,
 * All, or the kind none of the data kinds (Body and All: none but
 * "Project"); DBERR_NAME_TOO_LONG; DBERR_BAD_FILE_NAME; DBERR_BUFFER_SIZE
 * when a header is given fewer than 64 bytes or bytes are given without a
 * buffer; DBERR_DISK_FULL when the drive has not room for the data (a
 * negative size included); DBERR_WRITE when the free space cannot be
 * determined or the write fails on disk; DBERR_FILE_CREATE when the file
 * cannot be created. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectWrite(QDDatabaseProject* project, const char* dataPath,
                                       int32_t size, void* buffer);

/* Opens the project projectName in folder of a programming tool on the
 * handle: kind DB_APP_MAPLE, DB_APP_BIRCH or DB_APP_CEDAR. Nothing on disk
 * is touched. Returns 0; DBERR_ALREADY_OPEN when one is open on the handle;
 * DBERR_BAD_PROJECT_KIND for another kind (nothing is held);
 * DBERR_PATH_TOO_LONG (the handle then holds a project that refuses every
 * call with DBERR_NOT_FOUND until DBApplicationProjectClose). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectOpen(QDDatabaseProject* project, const char* folder,
                                                 const char* projectName, int32_t kind);
/* Closes the application project of the handle. Returns 0, also when none
 * is open. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectClose(QDDatabaseProject* project);
/* Lists the tool's files of the application project, with their type and
 * sub-type codes in fileType and subType. With records NULL, *count becomes
 * the number of files; otherwise *count is the capacity in records on entry
 * and becomes the number written. Returns 0; DBERR_BUFFER_SIZE when count is
 * NULL; DBERR_NOT_FOUND without an application project (or one whose open
 * failed). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectFileListRead(QDDatabaseProject* project, int32_t* count,
                                                         STFILEINFO* records);
/* Reads a data item (data name, type, sub-type) of the application project
 * in three steps: with entries NULL, *count becomes its number of files;
 * with *count entries whose data is NULL, each size becomes its file's bytes;
 * with buffers, each size is the capacity on entry and becomes the bytes
 * read. An optional companion file that is missing reads as 0 bytes.
 * Returns 0; DBERR_BUFFER_SIZE when count is NULL or a file is larger than
 * its entry's capacity or than an int32_t holds (also when only sizes are
 * asked for); DBERR_NOT_FOUND without an application project;
 * DBERR_BAD_FILE_NAME (no data name, or one of another type's extension, a
 * separator, "." or ".."); DBERR_NAME_TOO_LONG; DBERR_BAD_DATA_TYPE;
 * DBERR_BAD_SUB_TYPE; DBERR_FILE_NOT_FOUND when a file cannot be opened;
 * DBERR_FILE_READ when reading it fails. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectRead(QDDatabaseProject* project, const char* dataName,
                                                 uint16_t type, uint8_t subType, int32_t* count,
                                                 STGROVEDATA* entries);
/* Writes a data item: count entries, one per file as DBApplicationProjectRead
 * names them, each size bytes from data; an entry with data NULL leaves its
 * file alone, and a count below 1 writes nothing. Each file is replaced
 * whole; files written before a failure stay written. Returns 0;
 * DBERR_BUFFER_SIZE when entries is NULL or count passes the item's files;
 * DBERR_NOT_FOUND without an application
 * project; DBERR_BAD_FILE_NAME; DBERR_NAME_TOO_LONG; DBERR_BAD_DATA_TYPE;
 * DBERR_BAD_SUB_TYPE; DBERR_DISK_FULL; DBERR_WRITE when the free space
 * cannot be determined or the write fails; DBERR_FILE_CREATE. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectWrite(QDDatabaseProject* project, const char* dataName,
                                                  uint16_t type, uint8_t subType, int32_t count,
                                                  STGROVEDATA* entries);

/* Items of any size. The 32-bit sizes above cannot tell a file of 2 GiB or
 * more; these calls give sizes in 64 bits and read such items piece by piece.
 */

/* Reads a piece of a data item of the open project: dataPath names it as for
 * DBProjectRead (kind!Header!name, kind!Body!name, kind!All!name, or one file
 * name of the project folder), offset counts bytes from the item's start.
 * With itemSize not NULL, *itemSize becomes the item's size. With buffer NULL
 * nothing is read (size may be NULL); otherwise *size is the most to read on
 * entry and becomes the bytes read: fewer at the item's end, 0 at or past it.
 * Each call opens, reads and closes the file as DBProjectRead does. Returns
 * 0; DBProjectRead's failures for the same path (DBERR_BUFFER_SIZE: a buffer
 * with size NULL or negative); DBERR_BAD_DATA_PATH also for List, Count and
 * an SQL statement. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDProjectReadAt(QDDatabaseProject* project,
                                                         const char* dataPath, uint64_t offset,
                                                         void* buffer, int32_t* size,
                                                         uint64_t* itemSize);
/* The listing of kind!List (DBProjectRead) with every file's size whole:
 * records[i] as the List operation fills it, sizes[i] the bytes of its file.
 * With records NULL, *count becomes the number of files; otherwise *count is
 * the capacity of records and sizes (sizes may be NULL) on entry and becomes
 * the number written. Returns 0; DBERR_BUFFER_SIZE when count is NULL or
 * negative. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDProjectListRead(QDDatabaseProject* project,
                                                           const char* kind, STFILEINFO* records,
                                                           uint64_t* sizes, int32_t* count);
/* The same for DBApplicationProjectFileListRead: its records with every
 * file's size whole beside them. Returns 0; DBERR_BUFFER_SIZE when count is
 * NULL or negative; DBERR_NOT_FOUND without an application project. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDApplicationProjectListRead(QDDatabaseProject* project,
                                                                      STFILEINFO* records,
                                                                      uint64_t* sizes,
                                                                      int32_t* count);

/* ------------------------------------------------------------------------ */
/* Tables: database files read through plain C calls                         */
/* ------------------------------------------------------------------------ */

/* A database file opened to read its tables (SQLite files, and the Jet files
 * of existing projects), and the rows of one table or SQL query on it. Both
 * are opaque handles that the library checks on every call: a handle that
 * was never handed out or is already closed is refused with
 * DBERR_DB_NOT_OPEN, never followed. A database handle and the rows handles
 * opened on it serve one call at a time; a call that meets another one in
 * progress on any of them (from another thread) is refused with
 * DBERR_DB_NOT_READY and changes nothing. Separate database handles are
 * independent of each other.
 *
 * Text (names, text values) is handed over as bytes in the process's
 * multibyte code page once a host has set one (QDSetMultibyteCodePage),
 * otherwise in the encoding of the C library's LC_CTYPE; characters it
 * cannot hold become '?'. Every failure leaves its cause, where there is one,
 * for QDGetLastErrorText. */
typedef struct QDTableDatabase QDTableDatabase;
typedef struct QDTableRows QDTableRows;

/* The kinds of STTABLEVALUE::kind. */
#define QD_VALUE_NULL ((int32_t)0)
#define QD_VALUE_BOOLEAN ((int32_t)1)  /* integer: 0 or 1 */
#define QD_VALUE_INTEGER ((int32_t)2)  /* integer: Byte, Integer, Long, BigInt */
#define QD_VALUE_CURRENCY ((int32_t)3) /* integer: ten-thousandths (12.5 is 125000) */
#define QD_VALUE_DOUBLE ((int32_t)4)   /* real: Single and Double */
#define QD_VALUE_DATE ((int32_t)5)     /* real: days since 1899-12-30, time as the fraction */
#define QD_VALUE_TEXT ((int32_t)6)     /* bytes: the text, without terminator */
#define QD_VALUE_BINARY ((int32_t)7)   /* bytes: as stored */
#define QD_VALUE_GUID ((int32_t)8)     /* bytes: 16, the first three groups little-endian */
#define QD_VALUE_DECIMAL ((int32_t)9)  /* bytes: exact plain text ("-12.3400"); integer: scale */

/* One value of the current row, as QDTableValue fills it. The fields a kind
 * does not use are 0. */
typedef struct _STTABLEVALUE {
    int32_t kind;    /* QD_VALUE_NULL ... QD_VALUE_DECIMAL */
    int32_t size;    /* text, binary, GUID, decimal: the value's bytes (for QDTableValueBytes) */
    int64_t integer; /* boolean, integer, currency units; the scale of a decimal */
    double real;     /* double, date */
} STTABLEVALUE;

#if defined(__cplusplus)
static_assert(sizeof(STTABLEVALUE) == 24, "STTABLEVALUE is 24 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(STTABLEVALUE) == 24, "STTABLEVALUE is 24 bytes");
#else
typedef char qdprojectdb_check_tablevalue[(sizeof(STTABLEVALUE) == 24) ? 1 : -1];
#endif

/* Opens the database file at path to read it; nothing in the file changes,
 * whatever is read. password (NULL or empty for none) is the database
 * password of a Jet file that has one; SQLite files take any. On success
 * *database is the new handle; on failure it is NULL. Returns 0;
 * DBERR_BUFFER_SIZE when database is NULL; DBERR_DB_ENGINE when the engine
 * cannot be started; DBERR_DB_WORKSPACE when its workspace cannot be opened;
 * DBERR_DB_OPEN when the file cannot be opened (missing, no database, of
 * another engine, damaged, a wrong or missing password, or a password that
 * holds ';'); DBERR_NO_MEMORY. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseOpen(const char* path, const char* password,
                                                             QDTableDatabase** database);
/* Closes the rows handles opened on the database, then the database, and
 * frees them all: none of these handles is accepted again. Returns 0;
 * DBERR_DB_NOT_OPEN for a handle that is not open (NULL included);
 * DBERR_DB_NOT_READY while another call is in progress on it or on its rows
 * (nothing is closed). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseClose(QDTableDatabase* database);

/* The number of tables of the database, the engine's own included, into
 * *count; it also fixes the list that QDTableInfo reads by index. Returns 0;
 * DBERR_BUFFER_SIZE when count is NULL; DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY;
 * DBERR_FILE_READ when the file's list of tables cannot be read. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableCount(QDTableDatabase* database, int32_t* count);
/* The name of table index (0 .. count - 1, in the order the tables were
 * made), and in *system (when not NULL) 1 for a table of the engine's own, 0
 * for a user table. Size protocol of the name: with name NULL, *size becomes
 * the bytes needed, terminator included; otherwise *size is the capacity on
 * entry and becomes the bytes stored, terminator included. Returns 0;
 * DBERR_BUFFER_SIZE when size is NULL, when *size is below what is needed
 * (*size then tells what is needed; nothing is stored) or for an index
 * outside the list; DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY; DBERR_FILE_READ. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableInfo(QDTableDatabase* database, int32_t index, char* name,
                                                     int32_t* size, int32_t* system);

/* Opens the rows of source as a read-only snapshot: an SQL query when it
 * begins with SELECT, WITH or VALUES followed by more, otherwise the table of
 * that name (taken literally). The rows start before the first row: call
 * QDTableNext to reach it. On success *rows is the new handle, on failure
 * NULL. Returns 0; DBERR_BUFFER_SIZE when rows is NULL; DBERR_DB_NOT_OPEN;
 * DBERR_DB_NOT_READY; DBERR_DB_RECORDSET_OPEN when the engine refuses the
 * source (a missing table, bad SQL, a statement that changes something, a
 * damaged table); DBERR_NO_MEMORY. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsOpen(QDTableDatabase* database, const char* source,
                                                         QDTableRows** rows);
/* QDTableRowsOpen for an SQL query with parameters ('?' in order, or
 * SQLite's '?NNN' and ':name' forms): values[0 .. count - 1] are their
 * values, each bound as a value and never put into the text, in the record
 * that QDTableValue fills: kind; integer for a boolean, an integer and
 * currency units; real for a double and a date; and for text, binary, a
 * GUID (16 bytes) and a decimal (its plain text, such as "-12.3400") the
 * size bytes that bytes[i] points to (bytes may be NULL when no value has
 * any). Dates are bound as their days, currency and decimals as numbers,
 * GUIDs as their bytes, as queries over a Jet file's tables see them. A
 * table name takes no values. Returns what QDTableRowsOpen returns, and
 * DBERR_BUFFER_SIZE for a negative count, values NULL with a count above 0,
 * or a record that is no value of these kinds (the cause names its index);
 * DBERR_DB_RECORDSET_OPEN also when count differs from the query's
 * parameters. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsOpenWith(QDTableDatabase* database, const char* source,
                                                             const STTABLEVALUE* values,
                                                             const void* const* bytes, int32_t count,
                                                             QDTableRows** rows);
/* Closes and frees the rows; the handle is not accepted again. Returns 0;
 * DBERR_DB_NOT_OPEN for a handle that is not open (NULL included);
 * DBERR_DB_NOT_READY while another call is in progress on its database. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsClose(QDTableRows* rows);

/* Changing rows. QDTableDatabaseOpenWritable opens the file as
 * QDTableDatabaseOpen does, but to change it: a Jet file's rows (INSERT,
 * UPDATE and DELETE; tables are not made or altered) and any statement on a
 * SQLite file. A file that cannot be written (a read-only folder) still
 * opens, and its changes are refused. Returns what QDTableDatabaseOpen
 * returns. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseOpenWritable(const char* path,
                                                                     const char* password,
                                                                     QDTableDatabase** database);
/* Runs one statement that changes rows, all or nothing, with the values of
 * its parameters as QDTableRowsOpenWith takes them; *changed (when not NULL)
 * gets the rows it inserted, updated or deleted, 0 on failure. Outside a
 * transaction the change is in the file when the call returns. Returns 0;
 * DBERR_DB_NOT_OPEN, DBERR_DB_NOT_READY and DBERR_BUFFER_SIZE as the other
 * calls; DBERR_WRITE when the engine refuses or fails the statement (bad
 * SQL, parameters that do not match, a read-only open, a unique key or a
 * required field, a busy or unwritable file): QDTableEngineCode tells which. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableExecute(QDTableDatabase* database, const char* sql,
                                                        const STTABLEVALUE* values,
                                                        const void* const* bytes, int32_t count,
                                                        int64_t* changed);
/* A transaction: the statements executed until QDTableCommit go into the
 * file together, or with QDTableRollback (or closing the handle) not at all.
 * A statement that fails inside it is undone alone, and the transaction goes
 * on. Other handles and processes see its changes after the commit; queries
 * on the handle itself see them at once on a Jet file, and on a SQLite file
 * after the commit. Returns 0; DBERR_DB_NOT_OPEN and DBERR_DB_NOT_READY
 * as the other calls, DBERR_DB_NOT_READY also for a QDTableBegin inside a
 * transaction and a QDTableCommit or QDTableRollback outside one; DBERR_WRITE
 * when the engine refuses (a read-only open, a busy file) or the commit
 * fails, which ends the transaction with the file as it was. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableBegin(QDTableDatabase* database);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableCommit(QDTableDatabase* database);
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRollback(QDTableDatabase* database);
/* The engine's code for the last QDTableExecute, QDTableBegin, QDTableCommit
 * or QDTableRollback on the database that failed in the engine, 0 after one
 * that succeeded: QD_ENGINE_CONSTRAINT for a unique key
 * or required field, QD_ENGINE_READ_ONLY for a refused change, QD_ENGINE_BUSY
 * for another writer, QD_ENGINE_ERROR for bad SQL or a missing table or
 * field, QD_ENGINE_RANGE for parameters that do not match the statement;
 * other codes for other failures. Returns 0; DBERR_DB_NOT_OPEN,
 * DBERR_DB_NOT_READY and DBERR_BUFFER_SIZE (code NULL). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableEngineCode(QDTableDatabase* database, int32_t* code);
#define QD_ENGINE_ERROR ((int32_t)1)
#define QD_ENGINE_BUSY ((int32_t)5)
#define QD_ENGINE_READ_ONLY ((int32_t)8)
#define QD_ENGINE_CONSTRAINT ((int32_t)19)
#define QD_ENGINE_MISUSE ((int32_t)21)
#define QD_ENGINE_RANGE ((int32_t)25)

/* The number of fields of the rows into *count. Returns 0; DBERR_BUFFER_SIZE
 * when count is NULL; DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableFieldCount(QDTableRows* rows, int32_t* count);
/* Field index (0 .. count - 1): its name with the size protocol of
 * QDTableInfo (name, *size), and where the pointers are not NULL its DAO type
 * code (1 Boolean, 2 Byte, 3 Integer, 4 Long, 5 Currency, 6 Single, 7 Double,
 * 8 Date, 9 Binary, 10 Text, 11 LongBinary, 12 Memo, 15 GUID, 16 BigInt,
 * 20 Decimal) into *type and its size (bytes of fixed types, characters of
 * Text, 0 for long types) into *fieldSize. Returns 0; DBERR_BUFFER_SIZE when
 * size is NULL, the name does not fit (*size then tells what is needed) or
 * the index is outside the fields; DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY;
 * DBERR_FILE_READ when the engine cannot describe the field. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableFieldInfo(QDTableRows* rows, int32_t index, char* name,
                                                          int32_t* size, int32_t* type, int32_t* fieldSize);

/* Steps to the next row (the first one on the first call): *hasRow becomes 1
 * on a row, 0 once the rows are at their end (and on every later call).
 * Returns 0; DBERR_BUFFER_SIZE when hasRow is NULL; DBERR_DB_NOT_OPEN;
 * DBERR_DB_NOT_READY; DBERR_FILE_READ when the next row cannot be read (a
 * damaged file): the rows then stay without a current row and every later
 * QDTableNext fails the same way. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableNext(QDTableRows* rows, int32_t* hasRow);
/* The value of field index of the current row into *value: its kind, the
 * number of its bytes for the kinds that have bytes (fetch them with
 * QDTableValueBytes), and its number for the others. Returns 0;
 * DBERR_BUFFER_SIZE when value is NULL or the index is outside the fields;
 * DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY, also when there is no current row
 * (before the first QDTableNext, at the end); DBERR_FILE_READ when the value
 * cannot be read (a damaged long value). */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableValue(QDTableRows* rows, int32_t index, STTABLEVALUE* value);
/* The bytes of field index of the current row: text, binary, the 16 bytes
 * of a GUID, the plain text of a decimal; no terminator is added. Kinds
 * without bytes have 0. Size protocol: with buffer NULL, *size becomes the
 * bytes of the value; otherwise *size is the capacity on entry and becomes
 * the bytes stored. Returns 0; DBERR_BUFFER_SIZE when size is NULL, when
 * *size is below the value's bytes (*size then tells them; nothing is
 * stored) or the index is outside the fields; DBERR_DB_NOT_OPEN;
 * DBERR_DB_NOT_READY (also without a current row); DBERR_FILE_READ. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableValueBytes(QDTableRows* rows, int32_t index, void* buffer,
                                                           int32_t* size);

/* The whole current row in one call: the records of its values, as
 * QDTableValue fills them, into values[0 .. fields - 1] (count is the
 * records values holds, at least the number of fields), and the bytes of
 * the values that have bytes (text, binary, GUID, decimal), as
 * QDTableValueBytes gives them, into buffer back to back in field order:
 * each record's size is its value's length, and a value begins where the
 * values with bytes before it end. Size protocol: with buffer NULL, *size
 * becomes the bytes of the row and nothing else is filled; otherwise *size
 * is the capacity on entry and becomes the bytes stored. Returns 0;
 * DBERR_BUFFER_SIZE when size is NULL, when a buffer is given with values
 * NULL or count below the fields, or *size is below the row's bytes (*size then tells them; nothing
 * is stored, in values nor in buffer); DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY
 * (also without a current row); DBERR_FILE_READ. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRow(QDTableRows* rows, STTABLEVALUE* values,
                                                    int32_t count, void* buffer, int32_t* size);
/* Up to maxRows rows in one call: steps to each next row as QDTableNext does
 * and fills it as QDTableRow does, row after row: the records of row r at
 * values[r * fields ...] (values holds maxRows * fields records), the bytes
 * of all the rows back to back in buffer, in the order of the records.
 * *size is the capacity of buffer on entry (buffer may be NULL for 0) and
 * becomes the bytes stored; *rowsFilled the rows filled. It stops early at
 * the end of the rows and before a row that does not fit into what is left
 * of the buffer: that row stays the current row, and the next call begins
 * with it. *rowsFilled is 0 only at the end (and on failure). A row that
 * cannot be read after others were filled ends the call early with them;
 * the next call reports it. Returns 0; DBERR_BUFFER_SIZE when size or
 * rowsFilled is NULL, maxRows is below 1, values is NULL, *size is negative
 * or above 0 without a buffer, or the first row's bytes pass *size (*size
 * then tells them; nothing is stored); DBERR_DB_NOT_OPEN;
 * DBERR_DB_NOT_READY; DBERR_FILE_READ as QDTableNext and QDTableValue. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableNextRows(QDTableRows* rows, int32_t maxRows,
                                                         STTABLEVALUE* values, void* buffer,
                                                         int32_t* size, int32_t* rowsFilled);

/* The bounds of every query and table read (through these calls and the
 * table classes alike), so that none runs without end or takes the
 * process's memory: steps, the engine's virtual machine steps of one run of
 * a statement (from its open or its move back to the first row through every
 * row it gives; default 1000000000); milliseconds, the time one run spends in
 * the engine (default 10000, the host's time between rows not counted);
 * valueBytes, the longest text or binary value a query may make or read
 * (default 67108864, 64 MiB; SQLite's own limit of 1000000000 at most);
 * heapBytes, all the memory SQLite may hold in this process (default
 * 536870912, 512 MiB). 0 removes a bound. A run that reaches one fails with
 * an engine error whose cause names the bound (QDTableRowsOpen gives
 * DBERR_DB_RECORDSET_OPEN, QDTableNext DBERR_FILE_READ, the table classes
 * their engine error). The heap bound is SQLite's hard heap limit, which
 * SQLite keeps for the whole process only, so it also holds for a host's own
 * use of the same SQLite library; a limit that the host set itself is left
 * as it is. Each query takes the other bounds when it opens (a statement
 * that a database object executes, when its database opened). Process-wide.
 * Returns 0, or -1 (nothing changed) for a negative value. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetQueryLimits(int64_t steps, int32_t milliseconds,
                                                          int32_t valueBytes, int64_t heapBytes);
/* The bounds in force, into the pointers that are not NULL. Returns 0. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetQueryLimits(int64_t* steps, int32_t* milliseconds,
                                                          int32_t* valueBytes, int64_t* heapBytes);

/* A table's definition: its fields and indexes as the file holds them. Each
 * call reads the definition afresh, by the table's name (compared without
 * regard to ASCII case); a query is no table. They share these results:
 * 0; DBERR_DB_NOT_OPEN; DBERR_DB_NOT_READY; DBERR_NOT_FOUND when the
 * database has no such table; DBERR_FILE_READ when its definition cannot be
 * read (a damaged file); DBERR_BUFFER_SIZE when a pointer that must be given
 * is NULL, an index is outside the fields or indexes, or a name does not fit
 * (the size protocol of QDTableInfo: with buffer NULL *size becomes the
 * bytes needed, terminator included; otherwise *size is the capacity on
 * entry and the bytes stored on return). */

/* Bits of STTABLEFIELD::flags. */
#define QD_FIELD_AUTONUMBER ((int32_t)0x01)  /* the engine numbers new rows */
#define QD_FIELD_REQUIRED ((int32_t)0x02)    /* NOT NULL */
#define QD_FIELD_HAS_DEFAULT ((int32_t)0x04) /* QDTableSchemaFieldDefault gives it */
/* Required and the default were not read (a Jet file keeps them in the
 * column properties of its catalog, which could not be read here): the two
 * bits above say nothing. */
#define QD_FIELD_PROPERTIES_UNREAD ((int32_t)0x08)

/* One field of a table's definition, as QDTableSchemaField fills it. */
typedef struct _STTABLEFIELD {
    int32_t type;      /* DAO type code, as QDTableFieldInfo gives it */
    int32_t size;      /* bytes of fixed types, characters of Text, 0 for long types */
    int32_t precision; /* digits of a Decimal (or a declared NUMERIC(p,s)); else 0 */
    int32_t scale;     /* digits after the point of the same; else 0 */
    int32_t flags;     /* QD_FIELD_... */
    int32_t reserved;  /* 0 */
} STTABLEFIELD;

/* Bits of STTABLEINDEX::flags. */
#define QD_INDEX_UNIQUE ((int32_t)0x01)       /* no two rows have the same key */
#define QD_INDEX_PRIMARY ((int32_t)0x02)      /* the table's primary key */
#define QD_INDEX_IGNORE_NULLS ((int32_t)0x04) /* rows whose key is all null have no entry */
#define QD_INDEX_REQUIRED ((int32_t)0x08)     /* a null key is refused */

/* One index of a table's definition, as QDTableSchemaIndex fills it. */
typedef struct _STTABLEINDEX {
    int32_t flags;      /* QD_INDEX_... */
    int32_t fieldCount; /* its key fields, for QDTableSchemaIndexField */
} STTABLEINDEX;

#if defined(__cplusplus)
static_assert(sizeof(STTABLEFIELD) == 24, "STTABLEFIELD is 24 bytes");
static_assert(sizeof(STTABLEINDEX) == 8, "STTABLEINDEX is 8 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(STTABLEFIELD) == 24, "STTABLEFIELD is 24 bytes");
_Static_assert(sizeof(STTABLEINDEX) == 8, "STTABLEINDEX is 8 bytes");
#else
typedef char qdprojectdb_check_tablefield[(sizeof(STTABLEFIELD) == 24) ? 1 : -1];
typedef char qdprojectdb_check_tableindex[(sizeof(STTABLEINDEX) == 8) ? 1 : -1];
#endif

/* The number of fields and of indexes of table into the pointers that are
 * not NULL. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaCounts(QDTableDatabase* database,
                                                             const char* table, int32_t* fieldCount,
                                                             int32_t* indexCount);
/* Field index (0 .. fieldCount - 1) of table: its name (size protocol on
 * name, *size; size must be given) and, when field is not NULL, the rest
 * into *field. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaField(QDTableDatabase* database,
                                                            const char* table, int32_t index,
                                                            char* name, int32_t* size,
                                                            STTABLEFIELD* field);
/* The default of field index of table as SQL text, as the file keeps it
 * (size protocol on text, *size); empty text for a field without one. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaFieldDefault(QDTableDatabase* database,
                                                                   const char* table, int32_t index,
                                                                   char* text, int32_t* size);
/* Index index (0 .. indexCount - 1) of table: its name (size protocol on
 * name, *size; a key on SQLite's row ids has the empty name) and, when
 * info is not NULL, its flags and the number of its key fields. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaIndex(QDTableDatabase* database,
                                                            const char* table, int32_t index,
                                                            char* name, int32_t* size,
                                                            STTABLEINDEX* info);
/* Key field position (0 .. fieldCount - 1, in key order) of index index of
 * table: the field's name (size protocol on name, *size) and, when
 * descending is not NULL, 1 for a descending key and 0 for an ascending
 * one. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaIndexField(QDTableDatabase* database,
                                                                 const char* table, int32_t index,
                                                                 int32_t position, char* name,
                                                                 int32_t* size,
                                                                 int32_t* descending);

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
 * goes back to the built-in default. The library makes no folder for it.
 * Returns 0, or 3 (ERROR_PATH_NOT_FOUND) when the folder that would hold the
 * file does not exist (another non-zero code when it cannot be asked about);
 * the file in use then stays as it was. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryUseFile(const char* path);
/* Writes a string value under HKEY_LOCAL_MACHINE\key, making the key.
 * Keys are written with backslashes and without the hive. Returns 0, or
 * non-zero when the file cannot be written (3 when its folder does not
 * exist). */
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

/* Which calls returned a code, for QDResultName: the small values mean
 * different things to them. QD_RESULTS_DATA: every call but the two below
 * (DBERR_ codes, and the lexer's 1 and 2 that the data operations pass on);
 * QD_RESULTS_LEXER: QDStringSIL (SIL_OK and its two failures);
 * QD_RESULTS_REGISTRY: the QDRegistry... calls (DBERR_ codes, and the codes
 * of the platform's registry: 2, 5, 29, 30, 112, 234). */
#define QD_RESULTS_DATA ((int32_t)0)
#define QD_RESULTS_LEXER ((int32_t)1)
#define QD_RESULTS_REGISTRY ((int32_t)2)

/* The name ("DBERR_DISK_FULL") and the meaning ("the drive has not room for
 * the data") of a result code of the calls calls (QD_RESULTS_...): *name and
 * *text point to NUL-terminated ASCII text that the library keeps while it is
 * loaded (the host never frees it); either pointer may be NULL when it is not
 * wanted. Returns 0; DBERR_NOT_FOUND when those calls have no such code, or
 * calls is none of QD_RESULTS_... (*name and *text then point to empty text).
 * Asking leaves the text of QDGetLastErrorText as it is. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDResultName(int32_t code, int32_t calls,
                                                      const char** name, const char** text);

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

/* The layout of a project folder, for hosts that check projects, as the
 * library itself forms it. All text is static and stays valid; folders are
 * relative to the project folder, '\' between their elements, "" for the
 * project folder itself. */

/* Folder index of the layout, parents first: "", "Resource",
 * "Resource\POU", "Resource\POU\Body", "Resource\Others"; NULL past the
 * last. */
QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutFolder(int32_t index);
/* Marker index of a project folder: 0 "Project.inf" (its presence makes the
 * folder a project), 1 "ProjectDB.mdb" (the project database); NULL past the
 * last. */
QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutMarker(int32_t index);
/* How many kinds a data path can name: 13. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDLayoutKindCount(void);
/* Kind index (0 "Project" ... 12 "Trace"): its word, the layout folder that
 * holds its files, and the pattern of the files its listing takes from
 * there ("*.MPM"). "Project" has the pattern "": it lists the files whose
 * names hold a dot of Resource (only *.MPM), Resource\POU\Body and
 * Resource\Others. Any of the pointers may be NULL. Returns 0, or
 * DBERR_NOT_FOUND for an index outside 0 .. QDLayoutKindCount() - 1. */
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDLayoutKind(int32_t index, const char** name,
                                                      const char** folder, const char** pattern);
/* Folder index of those whose files the tool (DB_APP_...) lists, in listing
 * order: for Maple "Resource", "Resource\POU\Body", "Resource\Others";
 * for Birch and Cedar "". NULL past the last or for another tool. */
QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutToolFolder(int32_t tool, int32_t index);
/* The folder in which the tool keeps its files of a file type: for Maple
 * "Resource\POU\Body" (programs, 1, and the SFC file, 13), "Resource"
 * (parameters, 2) or "Resource\Others"; "" for Birch and Cedar; NULL for
 * another tool. */
QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutToolFolderOfType(int32_t tool,
                                                                      uint16_t fileType);

/* For hosts that show listing records (STFILEINFO) as the library's own
 * tool does. */

/* The word of a file type code as listings show it: 0 "none", 1 "program",
 * 2 "parameter", 3 "device comment", 4 "device memory", 5 "device initial
 * value", 6 "sampling trace", 7 "status latch", 8 "program trace", 10
 * "other", 11 "SFC trace", 12 "trace"; 9 and 13 by the listing, 0 for a
 * project's and the tool (DB_APP_...) for a tool project's: 9 "MXF file" in
 * a project's and "CQF file" in Cedar's, 13 "SFC program" in Maple's and
 * "block program" in Birch's. NULL for a code the listing does not name.
 * The text is static. */
QDPROJECTDB_API const char* QDPROJECTDB_CALL QDFileTypeWord(uint16_t type, int32_t listing);

/* The fields of a FAT stamp, as STFILEINFO's fileDate and fileTime hold it. */
typedef struct _QDFATSTAMP {
    int32_t year;   /* 1980 + bits 9-15 of the date */
    int32_t month;  /* bits 5-8 of the date */
    int32_t day;    /* bits 0-4 of the date */
    int32_t hour;   /* bits 11-15 of the time */
    int32_t minute; /* bits 5-10 of the time */
    int32_t second; /* twice bits 0-4 of the time (two-second steps) */
} QDFATSTAMP;

/* Splits a FAT date and time into *stamp, field by field as stored and
 * unchecked: a stamp that is no date (a zero date) gives fields that are
 * none either (month 0, seconds up to 62). Nothing for a NULL stamp. */
QDPROJECTDB_API void QDPROJECTDB_CALL QDFatStampFields(uint16_t date, uint16_t time,
                                                       QDFATSTAMP* stamp);

#ifdef __cplusplus
}
#endif

#endif /* QDPROJECTDB_QDPROJECTDB_H_ */
