// A loadable library that lacks the comparison entry point.
extern "C" __attribute__((visibility("default"))) int CompareNoCaseOther(const char* a,
                                                                         const char* b) {
    return a == b ? 0 : 1;
}
