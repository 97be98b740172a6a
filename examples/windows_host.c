/* A Windows host of qdprojectdb.dll, as a 32-bit (or 64-bit) Windows
 * program uses it: through the C header and the import library only.
 *
 *   windows_host.exe FOLDER
 *
 * In FOLDER (an existing folder) it creates a project, writes a data file and
 * reads it back, lists the parameters, copies the project, deletes a data
 * file and the copy, starts a second copy of itself that holds a file the
 * way another program would (CreateFileA, shared with nobody) and sees the
 * library refuse to touch it, and writes, reads and removes a value of
 * HKEY_LOCAL_MACHINE, first in the system's registry, then in a registry
 * file. Every step prints what it did; the exit status is the number of
 * steps that did not end as expected.
 *
 * Built with mingw-w64 against an installed tree:
 *   i686-w64-mingw32-gcc -std=c99 -I PREFIX/include windows_host.c \
 *       PREFIX/lib/libqdprojectdb.dll.a -o windows_host.exe
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "qdprojectdb/qdprojectdb.h"

static int failures = 0;

/* Notes a step: its result and the one expected. */
static void Step(const char* what, int32_t got, int32_t want) {
    if (got == want) {
        printf("ok   %s: 0x%08lx\n", what, (unsigned long)got);
        return;
    }
    char why[512];
    int32_t size = (int32_t)sizeof why;
    why[0] = '\0';
    (void)QDGetLastErrorText(why, &size);
    printf("FAIL %s: 0x%08lx, expected 0x%08lx (%s)\n", what, (unsigned long)got,
           (unsigned long)want, why);
    ++failures;
}

static void Check(const char* what, int ok) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

/* The holding half: "windows_host.exe --hold FILE" opens FILE shared with
 * nobody, says 'y' on its standard output and keeps it until its standard
 * input closes. */
static int Hold(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    char answer = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
    DWORD done = 0;
    char ignored;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &answer, 1, &done, NULL);
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &done, NULL) && done != 0) {
    }
    return 0;
}

/* Starts the second process on path; its process handle and the pipe end
 * whose closing lets it go, or FALSE. */
static BOOL StartHolder(const char* path, HANDLE* process, HANDLE* release) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE readyRead, readyWrite, releaseRead, releaseWrite;
    char self[MAX_PATH];
    char line[3 * MAX_PATH];
    STARTUPINFOA startup;
    PROCESS_INFORMATION started;
    char answer = 'n';
    DWORD got = 0;
    if (!CreatePipe(&readyRead, &readyWrite, &inherit, 0)) return FALSE;
    if (!CreatePipe(&releaseRead, &releaseWrite, &inherit, 0)) return FALSE;
    SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);
    GetModuleFileNameA(NULL, self, sizeof self);
    snprintf(line, sizeof line, "\"%s\" --hold \"%s\"", self, path);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = releaseRead;
    startup.hStdOutput = readyWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessA(self, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) {
        return FALSE;
    }
    CloseHandle(started.hThread);
    CloseHandle(releaseRead);
    CloseHandle(readyWrite);
    ReadFile(readyRead, &answer, 1, &got, NULL);
    CloseHandle(readyRead);
    *process = started.hProcess;
    *release = releaseWrite;
    return answer == 'y';
}

static void StopHolder(HANDLE process, HANDLE release) {
    CloseHandle(release);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

static void Registry(const char* folder) {
    const char* key = "SOFTWARE\\qdprojectdb-example\\windows-host";
    char value[64];
    int32_t size = (int32_t)sizeof value;
    HKEY opened;
    DWORD type, bytes = sizeof value;
    char file[MAX_PATH];
    FILE* in;
    char content[512];
    size_t n;

    Step("QDRegistrySetValue (system registry)", QDRegistrySetValue(key, "Greeting", "hello"), 0);
    /* The system's own calls see what the library wrote, in the registry's
     * 32-bit view, where both DLLs keep every key as a 32-bit installation
     * writes them. */
    Check("RegQueryValueExA reads it back",
          RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) ==
                  ERROR_SUCCESS &&
              RegQueryValueExA(opened, "Greeting", NULL, &type, (BYTE*)value, &bytes) ==
                  ERROR_SUCCESS &&
              type == REG_SZ && strcmp(value, "hello") == 0 && RegCloseKey(opened) == ERROR_SUCCESS);
    Step("QDRegistryGetValue", QDRegistryGetValue(key, "Greeting", value, &size), 0);
    Check("the value is \"hello\"", strcmp(value, "hello") == 0);
    Step("QDRegistryDeleteValue", QDRegistryDeleteValue(key, "Greeting"), 0);
    Step("QDRegistryDeleteValue again", QDRegistryDeleteValue(key, "Greeting"), 2);
    Step("QDRegistryDeleteKey", QDRegistryDeleteKey(key), 0);
    Step("QDRegistryDeleteKey again", QDRegistryDeleteKey(key), 2);

    snprintf(file, sizeof file, "%s\\HKLM.reg", folder);
    Step("QDRegistryUseFile", QDRegistryUseFile(file), 0);
    Step("QDRegistrySetValue (registry file)", QDRegistrySetValue(key, "Greeting", "file"), 0);
    in = fopen(file, "rb");
    n = in != NULL ? fread(content, 1, sizeof content - 1, in) : 0;
    if (in != NULL) fclose(in);
    content[n] = '\0';
    Check("the registry file holds the value", strstr(content, "Greeting=file") != NULL);
    Step("QDRegistryUseFile(NULL)", QDRegistryUseFile(NULL), 0);
}

int main(int argc, char** argv) {
    const char* folder;
    char path[MAX_PATH];
    char bytes[64 + 5];
    char back[sizeof bytes];
    int32_t size;
    STFILEINFO records[4];
    QDDatabaseProject* project;
    HANDLE holder, release;

    if (argc == 3 && strcmp(argv[1], "--hold") == 0) return Hold(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: windows_host FOLDER\n");
        return 2;
    }
    folder = argv[1];
    project = ObjectNew();
    if (project == NULL) return 1;

    Step("DBProjectCreate (the new project is open)", DBProjectCreate(project, folder, "Demo"),
         DBERR_NONE);
    memset(bytes, 0, sizeof bytes);
    memcpy(bytes, "HDR1parameters of the example", 29);
    memcpy(bytes + 64, "speed", 5);
    Step("DBProjectWrite", DBProjectWrite(project, "Parameter!All!DATA1.MPM", sizeof bytes, bytes),
         DBERR_NONE);
    size = (int32_t)sizeof back;
    Step("DBProjectRead", DBProjectRead(project, "Parameter!All!DATA1.MPM", &size, back),
         DBERR_NONE);
    Check("the bytes read are the bytes written",
          size == (int32_t)sizeof bytes && memcmp(bytes, back, sizeof bytes) == 0);
    size = (int32_t)sizeof records;
    Step("DBProjectRead Parameter!List", DBProjectRead(project, "Parameter!List", &size, records),
         DBERR_NONE);
    Check("the listing holds DATA1.MPM",
          size == (int32_t)sizeof(STFILEINFO) && strcmp(records[0].fileName, "DATA1.MPM") == 0);

    Step("DBProjectCopy (whole project)",
         DBProjectCopy(project, folder, "Demo", "Project", folder, "Copy", 1), DBERR_NONE);
    Step("DBProjectClose", DBProjectClose(project), DBERR_NONE);
    Step("DBProjectOpen the copy", DBProjectOpen(project, folder, "Copy"), DBERR_NONE);
    Step("DBDataDelete in the copy", DBDataDelete(project, "Parameter!All!DATA1.MPM"), DBERR_NONE);
    size = (int32_t)sizeof back;
    Step("DBProjectRead of the deleted file",
         DBProjectRead(project, "Parameter!All!DATA1.MPM", &size, back), DBERR_FILE_NOT_FOUND);
    Step("DBProjectClose", DBProjectClose(project), DBERR_NONE);
    Step("DBProjectDelete the copy", DBProjectDelete(project, folder, "Copy"), DBERR_NONE);
    Step("DBProjectOpen the deleted copy", DBProjectOpen(project, folder, "Copy"), DBERR_FILE_OPEN);

    snprintf(path, sizeof path, "%s\\Demo\\Resource\\DATA1.MPM", folder);
    if (StartHolder(path, &holder, &release)) {
        Check("a second process holds DATA1.MPM", 1);
        Step("DBProjectOpen", DBProjectOpen(project, folder, "Demo"), DBERR_NONE);
        size = (int32_t)sizeof back;
        Step("DBProjectRead of the held file",
             DBProjectRead(project, "Parameter!All!DATA1.MPM", &size, back), DBERR_FILE_NOT_FOUND);
        Step("DBProjectWrite of the held file",
             DBProjectWrite(project, "Parameter!All!DATA1.MPM", 5, "xxxxx"), DBERR_FILE_CREATE);
        Step("DBDataDelete of the held file", DBDataDelete(project, "Parameter!All!DATA1.MPM"),
             DBERR_REMOVE);
        StopHolder(holder, release);
        size = (int32_t)sizeof back;
        Step("DBProjectRead once it is let go",
             DBProjectRead(project, "Parameter!All!DATA1.MPM", &size, back), DBERR_NONE);
        Check("the held file kept its bytes",
              size == (int32_t)sizeof bytes && memcmp(bytes, back, sizeof bytes) == 0);
    } else {
        Check("a second process holds DATA1.MPM", 0);
    }

    Registry(folder);
    ObjectDelete(project);
    printf("%d steps did not end as expected\n", failures);
    return failures;
}
