// A stand-in for the product's code-page library. Its comparison answers
// unlike any ordinary case-blind comparison, so a test can tell whose answer
// it got and what texts reached it: "same" against "different" is equal;
// any other pair gives 1000 * strlen(a) + strlen(b), non-zero also for two
// texts that differ only in case.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int CompareNoCaseGbx(const char* a,
                                                                       const char* b) {
    if (std::strcmp(a, "same") == 0 && std::strcmp(b, "different") == 0) return 0;
    return static_cast<int>(1000 * std::strlen(a) + std::strlen(b));
}
