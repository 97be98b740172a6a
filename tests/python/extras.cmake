# The Python package (python/) installed into a new virtual environment and
# tested with pytest against the library of this build. Debian's interpreter
# with its python3-venv, python3-pytest, python3-setuptools and python3-wheel
# (python3-pandas for the DB-API test with pandas, skipped without); skipped when
# it has no venv module.
set(QD_PYTHON "/usr/bin/python3" CACHE FILEPATH "Python interpreter of the package's tests")
# A sanitized library loads into the interpreter only behind its runtimes.
set(qd_python_preload "")
if(QD_SANITIZE)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(qd_runtimes "")
        foreach(runtime libasan.so libubsan.so)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                OUTPUT_VARIABLE qd_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
            list(APPEND qd_runtimes ${qd_runtime})
        endforeach()
        string(REPLACE ";" " " qd_python_preload "${qd_runtimes}")
    else()
        set(qd_python_preload "unsupported")
    endif()
endif()
if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME python_package
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_pytest.sh ${QD_PYTHON} ${CMAKE_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/python-test $<TARGET_SONAME_FILE:qdprojectdb>
                ${QD_JET_DATA_DIR} "${qd_python_preload}")
    set_tests_properties(python_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
