// Test support: what the tests need of the system beyond the library's own
// interface (links, permission bits, second processes, environment
// variables), so that no test includes a system header. Built into a
// library of its own that only tests link; never part of the shipped library.
#ifndef QDPROJECTDB_PLATFORM_TESTING_H_
#define QDPROJECTDB_PLATFORM_TESTING_H_

#endif  // QDPROJECTDB_PLATFORM_TESTING_H_
