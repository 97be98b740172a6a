# The README's examples (examples/readme): each file equals the block the
# README shows, and each one is built and run here on a scratch folder or
# the demo's Jet file, its output compared with tests/readme/expected.
if(NOT CMAKE_CROSSCOMPILING)
    set(qd_readme_examples ${CMAKE_SOURCE_DIR}/examples/readme)
    set(qd_readme_jet ${CMAKE_SOURCE_DIR}/examples/data/testV1997.mdb)
    # NAME EXPECTED COMMAND...: the example run by run_example.sh (SCRATCH in
    # the command is its scratch folder).
    function(qd_add_readme_example name expected)
        add_test(NAME readme_example_${name}
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_example.sh
                ${CMAKE_CURRENT_BINARY_DIR}/readme/${name}
                ${CMAKE_CURRENT_LIST_DIR}/expected/${expected} ${ARGN})
    endfunction()

    find_program(QD_PYTHON3 python3)
    if(QD_PYTHON3)
        add_test(NAME readme_examples_shown
            COMMAND ${QD_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_examples.py ${CMAKE_SOURCE_DIR})
    endif()

    add_executable(qd_readme_hello_c ${qd_readme_examples}/hello.c)
    set_target_properties(qd_readme_hello_c PROPERTIES
        C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
    target_compile_options(qd_readme_hello_c PRIVATE -Wall -Wextra -Wpedantic -Werror)
    target_link_libraries(qd_readme_hello_c PRIVATE qdprojectdb)
    qd_add_readme_example(c hello_c.txt $<TARGET_FILE:qd_readme_hello_c> SCRATCH)

    add_executable(qd_readme_hello_cpp ${qd_readme_examples}/hello.cpp)
    target_link_libraries(qd_readme_hello_cpp PRIVATE qdprojectdb)
    qd_add_readme_example(cpp hello_cpp.txt $<TARGET_FILE:qd_readme_hello_cpp> ${qd_readme_jet})

    # qdproj found on PATH as after an install; a scratch registry file.
    qd_add_readme_example(sh hello_sh.txt sh ${qd_readme_examples}/hello.sh SCRATCH ${qd_readme_jet})
    set_tests_properties(readme_example_sh PROPERTIES ENVIRONMENT
        "PATH=$<TARGET_FILE_DIR:qdproj>:$ENV{PATH};QDPROJ_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/readme/HKLM.reg")

    # The package from the source tree over this build's library; a sanitized
    # library loads only behind its runtimes (see tests/python/extras.cmake).
    if(QD_PYTHON3 AND NOT qd_python_preload STREQUAL "unsupported")
        qd_add_readme_example(python hello_py.txt ${QD_PYTHON3} ${qd_readme_examples}/hello.py
            SCRATCH ${qd_readme_jet})
        set(qd_readme_python_environment
            "PYTHONPATH=${CMAKE_SOURCE_DIR}/python/src"
            "QDPROJECTDB_LIBRARY=$<TARGET_FILE:qdprojectdb>"
            "PYTHONDONTWRITEBYTECODE=1")
        if(qd_python_preload)
            list(APPEND qd_readme_python_environment
                "LD_PRELOAD=${qd_python_preload}" "ASAN_OPTIONS=detect_leaks=0")
        endif()
        set_tests_properties(readme_example_python PROPERTIES
            ENVIRONMENT "${qd_readme_python_environment}")
    endif()
endif()
