# The Jet reader's tests read the Jet test files in place.
target_compile_definitions(qd_engine_tests PRIVATE QD_JET_DATA_DIR="${QD_JET_DATA_DIR}")
