# Real Jet files with their expected rows and damaged copies (corpus/,
# expected/, damaged/), read in place: the tests never write to them. The
# Jet tests skip when the folder is not there.
get_filename_component(QD_JET_DATA_DEFAULT "${CMAKE_SOURCE_DIR}/../shared/data/jet" ABSOLUTE)
set(QD_JET_DATA_DIR "${QD_JET_DATA_DEFAULT}" CACHE PATH
    "Folder of the Jet test files (corpus/, expected/, damaged/)")
target_compile_definitions(qd_engine_tests PRIVATE QD_JET_DATA_DIR="${QD_JET_DATA_DIR}")
