// qdproj: the command-line host of the library.
#include <cstdio>

#include "qdprojectdb/qdprojectdb.h"

int main(int argc, char** argv) {
    std::fprintf(stderr, "usage: qdproj COMMAND ...\n");
    return 2;
}
