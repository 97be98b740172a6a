/* Shown verbatim in README.md; tests/readme keeps the two equal and runs it. */
#include <qdprojectdb/qdprojectdb.h>
#include <stdio.h>

int main(int argc, char** argv) {
    QDDatabaseProject* project = ObjectNew();
    char data[] = "hello", back[16];
    /* In: the 16 bytes back can hold; out: the number read, here 5. */
    int32_t size = sizeof back;
    int32_t result = DBProjectCreate(project, argc > 1 ? argv[1] : ".", "P1");
    if (result == DBERR_NONE) result = DBProjectWrite(project, "Parameter!Body!DATA1.MPM", 5, data);
    if (result == DBERR_NONE)
        result = DBProjectRead(project, "Parameter!Body!DATA1.MPM", &size, back);
    /* The 5 bytes stored leave out the terminating NUL, so the precision ends the text. */
    if (result == DBERR_NONE) printf("%.*s\n", (int)size, back);
    /* Reached after a failure too; result keeps the first error. */
    DBProjectClose(project);
    ObjectDelete(project);
    return result == DBERR_NONE ? 0 : 1;
}
