/*
 * Encodes bytes to Base64 and back through OpenSSL's block functions. Both alphabets share one
 * encoder and one strict decoder for the standard form; the URL-safe functions translate
 * characters and padding around them. The decoders empty the output first and fill it after the
 * whole text has passed.
 */
#include "util/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ktrx {
namespace {

std::string EncodeStandard(std::string_view bytes) {
  // One extra byte holds the NUL that EVP_EncodeBlock writes after the text: 1 input byte needs 4
  // + 1, and the resize then cuts it to 4.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool IsStandardChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// text: standard alphabet, length a multiple of 4, "=" only as the last one or two.
bool DecodeStandard(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // EVP_DecodeBlock skips white space at the ends, so checking the alphabet here is what refuses
  // it.
  if (!std::all_of(text.begin(), text.end() - static_cast<ptrdiff_t>(pad), IsStandardChar)) return false;
  if (text.empty()) return true;
  std::string buf(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  buf.resize(static_cast<size_t>(n) - pad);  // EVP_DecodeBlock counts the padding as zero bytes
  out = std::move(buf);
  return true;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) { return EncodeStandard(bytes); }

std::string Base64UrlEncode(std::string_view bytes) {
  std::string s = EncodeStandard(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

bool Base64Decode(std::string_view text, std::string& out) { return DecodeStandard(text, out); }

bool Base64UrlDecode(std::string_view text, std::string& out) {
  out.clear();
  std::string s(text);
  size_t body = s.find('=');
  if (body == std::string::npos) body = s.size();
  // One character over whole groups carries 6 bits, less than a byte.
  if (body % 4 == 1) return false;
  for (size_t i = 0; i < body; ++i) {
    char& c = s[i];
    // Refused before the mapping below, which would otherwise let both alphabets through.
    if (c == '+' || c == '/') return false;
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // Without padding: add it; with padding it must already make whole groups.
  if (body == s.size()) s.append((4 - s.size() % 4) % 4, '=');
  return DecodeStandard(s, out);
}

}  // namespace ktrx
