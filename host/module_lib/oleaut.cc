// The platform's length-prefixed wide strings: a 32-bit byte length, the UTF-16
// characters, a terminating zero. The pointer handed out points at the characters.
#include <cstdlib>
#include <cstring>

#include "ktrx/host/oleaut.h"

ktrx::BStr SysAllocStringLen(const char16_t* text, uint32_t len) {
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (static_cast<size_t>(len) + 1) * sizeof(char16_t)));
  if (!block) return nullptr;
  uint32_t bytes = len * static_cast<uint32_t>(sizeof(char16_t));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
  if (text)
    std::memcpy(chars, text, len * sizeof(char16_t));
  else
    std::memset(chars, 0, len * sizeof(char16_t));
  chars[len] = 0;
  return chars;
}

ktrx::BStr SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  uint32_t len = 0;
  while (text[len]) ++len;
  return SysAllocStringLen(text, len);
}

void SysFreeString(ktrx::BStr s) {
  if (s) std::free(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

uint32_t SysStringLen(ktrx::BStr s) {
  if (!s) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - sizeof(uint32_t), sizeof bytes);
  return bytes / sizeof(char16_t);
}
