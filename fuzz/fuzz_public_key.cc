// The sign-on's public-key reader: the bureau's Base64 public key (SubjectPublicKey-
// Info or PKCS #1, with or without PEM lines) into an RSA key that enciphers a
// text. The first byte chooses the input's form: bit 0 set, the rest is the key's
// DER bytes, which the target writes as Base64 in every wrapping the bureau may
// use (one line, PEM lines with "\n", PEM lines with "\r\n" and spaces); bit 0
// clear, the rest is the key's text as it stands. The second byte is the length
// of the text to encipher.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/js_rsa.h"
#include "util/base64.h"

using ktrx::fuzz::Check;

namespace {

// Base64 in PEM lines of 64 characters under a header and over a footer.
std::string Pem(const std::string& b64, const std::string& eol, const std::string& indent) {
  std::string out = "-----BEGIN PUBLIC KEY-----" + eol;
  for (size_t i = 0; i < b64.size(); i += 64) out += indent + b64.substr(i, 64) + eol;
  return out + "-----END PUBLIC KEY-----" + eol;
}

// The size in bytes of a cipher text (0 for none); checks that it is Base64 of
// at least the text and its padding.
size_t CipherBytes(const std::string& cipher, size_t textSize) {
  if (cipher.empty()) return 0;
  std::string raw;
  Check(ktrx::Base64Decode(cipher, raw), "the cipher text is Base64");
  Check(raw.size() >= textSize + 11, "the cipher text holds the text and its padding");
  return raw.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t form = data[0];
  const std::string text(data[1] % 200, 'x');
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  if (!(form & 1)) {
    CipherBytes(ktrx::TJsRsa(text, rest).Encrypt(), text.size());
    return 0;
  }
  // The same key in each wrapping is read alike: a key (and its size) or none.
  const std::string b64 = ktrx::Base64Encode(rest);
  const size_t plain = CipherBytes(ktrx::TJsRsa(text, b64).Encrypt(), text.size());
  for (const std::string& wrapped : {Pem(b64, "\n", ""), Pem(b64, "\r\n", "  ")})
    Check(CipherBytes(ktrx::TJsRsa(text, wrapped).Encrypt(), text.size()) == plain,
          "a key reads the same in PEM lines as on one line");
  return 0;
}
