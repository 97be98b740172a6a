/*
 * Does nothing, so a program can call it on every system.
 */
#include "platform/standard_streams.h"

namespace qdprojectdb::platform {

void UseBinaryStandardStreams() {}

}  // namespace qdprojectdb::platform
