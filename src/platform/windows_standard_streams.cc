/*
 * Switches the process's three standard streams from text to binary translation.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/standard_streams.h"

namespace qdprojectdb::platform {

// In text mode, writing "\n" would emit "\r\n"; a failed switch goes unreported.
void UseBinaryStandardStreams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace qdprojectdb::platform
