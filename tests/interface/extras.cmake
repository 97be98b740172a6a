# The C header test: the public header compiled by a C compiler with strict
# warnings, linked to the shared library as a C host links it. It runs as
# C99 (the oldest C the header promises) and as C11, which takes the header's
# _Static_assert branch.
foreach(standard 99 11)
    set(target qd_c_header_test_c${standard})
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/c_header_test.c)
    # C_STANDARD without extensions gives -std=c99 / -std=c11.
    set_target_properties(${target} PROPERTIES
        C_STANDARD ${standard} C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    target_link_libraries(${target} PRIVATE qdprojectdb)
    add_test(NAME c_header_c${standard}
        COMMAND ${target} ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder)
endforeach()

# The table calls from C99, on the demo database.
add_executable(qd_c_table_test ${CMAKE_CURRENT_LIST_DIR}/c_table_test.c)
set_target_properties(qd_c_table_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(qd_c_table_test PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(qd_c_table_test PRIVATE qdprojectdb)
add_test(NAME c_table_c99
    COMMAND qd_c_table_test ${CMAKE_SOURCE_DIR}/examples/data/testV1997.mdb)

# The table calls read the Jet test files in place, and the demo database.
target_compile_definitions(qd_interface_tests PRIVATE
    QD_JET_DATA_DIR="${QD_JET_DATA_DIR}" QD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
