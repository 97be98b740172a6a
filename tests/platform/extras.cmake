# The listing memory check counts every allocation through its own global
# operator new, so it runs in a binary of its own.
add_executable(qd_platform_listing_memory ${CMAKE_CURRENT_LIST_DIR}/listing_memory_check.cc)
target_link_libraries(qd_platform_listing_memory PRIVATE qd_testutil GTest::gtest_main)
gtest_discover_tests(qd_platform_listing_memory DISCOVERY_TIMEOUT 60)
