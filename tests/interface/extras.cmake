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

# A host that uses only tables.hpp over the C calls, built by the library's
# compiler (on Windows a mingw-w64 host of the DLL), run on a copy of a Jet
# file with a unique index, each build in a scratch folder of its own.
set(QD_TABLES_HOST_FILE ${QD_JET_DATA_DIR}/corpus/testIndexPropertiesV2003.mdb)
function(qd_add_tables_host_test name command)
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name})
    file(MAKE_DIRECTORY ${scratch})
    set(arguments ${QD_TABLES_HOST_FILE} ${scratch})
    if(WIN32)
        # Under Wine the build machine's / is drive Z:, and on Windows only
        # '\' separates the elements of the paths the library forms.
        list(TRANSFORM arguments REPLACE "/" "\\\\")
        list(TRANSFORM arguments PREPEND "Z:")
    endif()
    add_test(NAME ${name} COMMAND ${command} ${arguments})
endfunction()

if(EXISTS ${QD_TABLES_HOST_FILE})
    add_executable(qd_tables_host ${CMAKE_CURRENT_LIST_DIR}/tables_host.cc)
    target_link_libraries(qd_tables_host PRIVATE qdprojectdb)
    qd_add_tables_host_test(tables_host qd_tables_host)

    # The same host built by clang for 32-bit Windows against mingw-w64's
    # headers and libraries, as a host of another compiler: clang links
    # GCC's own crtbegin.o (-B), which registers the unwind tables that its
    # exceptions need.
    find_program(QD_CLANGXX clang++)
    find_program(QD_LLD ld.lld)
    if(WIN32 AND QD_MINGW_TRIPLE STREQUAL "i686-w64-mingw32" AND QD_CLANGXX AND QD_LLD)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
            OUTPUT_VARIABLE QD_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(QD_GCC_DIR ${QD_LIBGCC} DIRECTORY)
        set(QD_CLANG_HOST ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/qd_tables_host_clang.exe)
        add_custom_command(OUTPUT ${QD_CLANG_HOST}
            COMMAND ${QD_CLANGXX} --target=i686-w64-windows-gnu -std=c++17 -O1
                -Wall -Wextra -Werror
                -isystem ${QD_GCC_DIR}/include/c++
                -isystem ${QD_GCC_DIR}/include/c++/${QD_MINGW_TRIPLE}
                -isystem /usr/${QD_MINGW_TRIPLE}/include
                -I${CMAKE_SOURCE_DIR}/include
                ${CMAKE_CURRENT_LIST_DIR}/tables_host.cc
                -fuse-ld=lld -B${QD_GCC_DIR} -L${QD_GCC_DIR} -L/usr/${QD_MINGW_TRIPLE}/lib
                -static $<TARGET_LINKER_FILE:qdprojectdb> -lpthread
                -Wl,--no-insert-timestamp -o ${QD_CLANG_HOST}
            DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tables_host.cc
                ${CMAKE_SOURCE_DIR}/include/qdprojectdb/tables.hpp qdprojectdb
            COMMENT "the tables.hpp host built by clang")
        add_custom_target(qd_tables_host_clang ALL DEPENDS ${QD_CLANG_HOST})
        qd_add_tables_host_test(tables_host_clang
            "${CMAKE_CROSSCOMPILING_EMULATOR};${QD_CLANG_HOST}")
    endif()
endif()
