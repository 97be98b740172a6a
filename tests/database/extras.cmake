# The example host program, linked against the shared library as any host is
# and run by the database suite (tests/database/table_test.cc).
add_executable(read_table ${CMAKE_SOURCE_DIR}/examples/read_table.cc)
target_link_libraries(read_table PRIVATE qdprojectdb)
set_target_properties(read_table PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
add_dependencies(qd_database_tests read_table)
