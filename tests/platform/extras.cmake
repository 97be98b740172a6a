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
