# The listing memory check counts every allocation through its own global
# operator new, so it runs in a binary of its own.
add_executable(qd_platform_listing_memory ${CMAKE_CURRENT_LIST_DIR}/listing_memory_check.cc)
target_link_libraries(qd_platform_listing_memory PRIVATE qd_testutil GTest::gtest_main)
gtest_discover_tests(qd_platform_listing_memory DISCOVERY_TIMEOUT 60)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With optimisation gcc inlines the replaced operator delete and takes its
    # free() for a mismatch with the operator new it cannot see through.
    target_compile_options(qd_platform_listing_memory PRIVATE -Wno-mismatched-new-delete)
endif()

# The order of the system calls of every write path under write-through, read
# by stand-ins for the C library's calls: in a binary of their own, so that
# no other test runs over them, which exports them to the shared libraries it
# loads (SQLite's among them).
if(NOT WIN32)
    add_executable(qd_platform_write_through
        ${CMAKE_CURRENT_LIST_DIR}/posix_write_through_check.cc)
    set_target_properties(qd_platform_write_through PROPERTIES ENABLE_EXPORTS ON)
    target_link_libraries(qd_platform_write_through PRIVATE qd_testutil GTest::gtest_main)
    qd_add_suite(qd_platform_write_through)
endif()
