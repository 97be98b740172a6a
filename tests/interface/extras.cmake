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
