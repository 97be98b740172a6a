// Standard input and output as byte streams. The Windows C runtime opens
// them in text mode, which turns "\n" into "\r\n" on the way out, drops
// "\r" and stops at a ^Z on the way in; a program that moves file contents
// through them (qdproj) calls this first. POSIX streams are bytes already.
// Compiled into such a program of its own accord: the library does not
// export it.
#ifndef QDPROJECTDB_PLATFORM_STANDARD_STREAMS_H_
#define QDPROJECTDB_PLATFORM_STANDARD_STREAMS_H_

namespace qdprojectdb::platform {

void UseBinaryStandardStreams();

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_STANDARD_STREAMS_H_
