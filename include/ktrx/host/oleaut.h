// Length-prefixed wide strings shared by both sides of the module boundary (the
// platform's OLE strings). Whoever receives one frees it with SysFreeString.
#pragma once

#include <cstdint>

namespace ktrx {
using BStr = char16_t*;
}

extern "C" {
// A new string holding the text up to its terminating zero; nil for nil.
__attribute__((visibility("default"))) ktrx::BStr SysAllocString(const char16_t* text);
// A new string of len characters copied from text (zeros when text is nil).
__attribute__((visibility("default"))) ktrx::BStr SysAllocStringLen(const char16_t* text, uint32_t len);
// Frees a string; nil is ignored.
__attribute__((visibility("default"))) void SysFreeString(ktrx::BStr s);
// The number of characters; 0 for nil.
__attribute__((visibility("default"))) uint32_t SysStringLen(ktrx::BStr s);
}
