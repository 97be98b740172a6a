# What a host gets: the installed tree (headers, library, pkg-config and
# CMake package files) and the dynamic symbols of the shared library.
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
