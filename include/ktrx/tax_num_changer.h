// The taxpayer-number change library a sub-system may ship in the folder
// "SZHYTaxChanger/" of its sub-system folder ("TaxNumModify_TYSB.so" for "56",
// "TaxNumModify_67.so", "TaxNumModify_99.so", "TaxNumModify_84.so",
// "TaxNumModify_B1.so" for "68"). The module loads it by its absolute path and
// calls one of its two exports on the company's database file, which no
// connection holds open during the call.
#pragma once

#include <cstdint>

extern "C" {

// Replaces the old taxpayer number by the new one in the database file. 0 on
// success; otherwise non-zero with a zero-terminated reason in message (at most
// messageSize bytes, UTF-8).
typedef int32_t (*DoTaxNumModifyProc)(const char* dbFile, const char* oldNsrsbh, const char* newNsrsbh,
                                      char* message, int32_t messageSize);
}

namespace ktrx {
inline constexpr const char* kDoTaxNumModify = "DoTaxNumModify";
// The variant for companies registered with online real-name authentication.
inline constexpr const char* kDoTaxNumModifyWsrz = "DoTaxNumModify_WSRZ";
}  // namespace ktrx
