/* A host built against the installed library with pkg-config. */
#include <qdprojectdb/qdprojectdb.h>
#include <stdio.h>

/* Makes a project handle, closes it without opening a project and frees it, exiting with 0 only if
   the close gave DBERR_NONE. */
int main(void) {
    QDDatabaseProject* project = ObjectNew();
    int32_t result;
    if (project == NULL) {
        fprintf(stderr, "ObjectNew gave NULL\n");
        return 1;
    }
    result = DBProjectClose(project);
    /* Freed before the check, so both exits below release it. */
    ObjectDelete(project);
    if (result != DBERR_NONE) {
        fprintf(stderr, "DBProjectClose gave 0x%08lx\n", (unsigned long)(uint32_t)result);
        return 1;
    }
    printf("pkg-config host: ok\n");
    return 0;
}
