// A shared object in the number-change library's place that lacks its entry point,
// so tests can see how a sub-system's broken library is reported.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TaxNumModifyVersion() { return 1; }
