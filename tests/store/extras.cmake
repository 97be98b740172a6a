# Creation from a real Jet template reads one of the Jet test files.
target_compile_definitions(qd_store_tests PRIVATE QD_JET_DATA_DIR="${QD_JET_DATA_DIR}")
