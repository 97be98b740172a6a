# Loadable stand-ins for the code-page library: one with the comparison entry
# point, one without. Tests copy them to where the registry points.
add_library(qd_test_compare_module MODULE ${CMAKE_CURRENT_LIST_DIR}/compare_module.cc)
add_library(qd_test_module_without_entry MODULE
    ${CMAKE_CURRENT_LIST_DIR}/module_without_entry.cc)

foreach(suite qd_text_tests qd_platform_tests)
    if(TARGET ${suite})
        add_dependencies(${suite} qd_test_compare_module qd_test_module_without_entry)
        target_compile_definitions(${suite} PRIVATE
            QD_TEST_COMPARE_MODULE="$<TARGET_FILE:qd_test_compare_module>"
            QD_TEST_MODULE_WITHOUT_ENTRY="$<TARGET_FILE:qd_test_module_without_entry>")
    endif()
endforeach()
