# What a host gets: the installed tree (headers, library, pkg-config and
# CMake package files) and the symbols the library exports. On Windows the
# DLL's export table and imports, and the example host built against the
# installed header and import library, run under Wine.
if(WIN32)
    add_test(NAME dll_exports
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dll_exports.sh
            $<TARGET_FILE:qdprojectdb> ${CMAKE_SOURCE_DIR}/include ${CMAKE_OBJDUMP})
    add_test(NAME windows_host_runs
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_windows_host.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/windows-host
            ${CMAKE_C_COMPILER} ${CMAKE_CROSSCOMPILING_EMULATOR})
    return()
endif()
set(qd_install_flags "")
if(QD_SANITIZE)
    set(qd_install_flags "-fsanitize=address,undefined")
endif()
add_test(NAME install_tree_builds_hosts
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh
        ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/host
        ${CMAKE_CURRENT_BINARY_DIR}/install-check
        ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${CMAKE_GENERATOR} "${qd_install_flags}")
add_test(NAME shared_library_exports
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh
        $<TARGET_FILE:qdprojectdb> ${CMAKE_SOURCE_DIR}/include)
