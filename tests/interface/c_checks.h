/*
 * Checks for the C tests of the public header: each failed check prints
 * where and what, and counts in failures, which main returns.
 */
#ifndef QDPROJECTDB_TESTS_INTERFACE_C_CHECKS_H_
#define QDPROJECTDB_TESTS_INTERFACE_C_CHECKS_H_

#include <stdint.h>
#include <stdio.h>

/* Failed checks add to this count and let the test run on, so one run can show several failures.
   Being static, it is separate in each source file that includes this header. */
static int failures = 0;

/* The do/while (0) makes this one statement, so it can be the unbraced body of an if or for. */
#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                             \
        }                                                                           \
    } while (0)

/* Runs call once, into got_, so a close is not repeated for the message; want is evaluated again
   on failure. Casting through uint32_t avoids sign extension where long has 64 bits: -1 prints as
   0xffffffff. */
#define CHECK_RESULT(call, want)                                                                 \
    do {                                                                                         \
        int32_t got_ = (call);                                                                   \
        if (got_ != (want)) {                                                                    \
            fprintf(stderr, "%s:%d: %s gave 0x%08lx, want 0x%08lx\n", __FILE__, __LINE__, #call, \
                    (unsigned long)(uint32_t)got_, (unsigned long)(uint32_t)(want));             \
            ++failures;                                                                          \
        }                                                                                        \
    } while (0)

#endif /* QDPROJECTDB_TESTS_INTERFACE_C_CHECKS_H_ */
