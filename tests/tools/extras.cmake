# The qdproj suite runs the built binary, so it needs it built first; the
# result names, the listing formats and the input files are tested
# directly as well.
if(TARGET qd_tools_tests)
    target_sources(qd_tools_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/tool_runner.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/host_files.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/result_names.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/listing_format.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/options.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/table_values.cc
        ${CMAKE_SOURCE_DIR}/tools/qdproj/text_escape.cc)
    target_include_directories(qd_tools_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tools/qdproj)
    target_compile_definitions(qd_tools_tests PRIVATE
        QDPROJ_PATH="$<TARGET_FILE:qdproj>"
        QD_PUBLIC_HEADER="${CMAKE_SOURCE_DIR}/include/qdprojectdb/qdprojectdb.h"
        QD_MAN_PAGE="${CMAKE_SOURCE_DIR}/tools/qdproj/qdproj.1"
        QD_JET_DATA_DIR="${QD_JET_DATA_DIR}"
        QD_EXAMPLES_DATA_DIR="${CMAKE_SOURCE_DIR}/examples/data")
    add_dependencies(qd_tools_tests qdproj)
endif()
