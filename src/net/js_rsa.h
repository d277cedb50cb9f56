// TJsRsa: the sign-on's RSA encryption of a text under the public key the tax
// bureau hands out: RSA with PKCS #1 v1.5 padding of the text's UTF-8 bytes,
// written as Base64, in memory.
#pragma once

#include <string>

namespace ktrx {

class TJsRsa {
 public:
  // publicKey: the Base64 text of the key (SubjectPublicKeyInfo or PKCS #1), with
  // or without PEM header lines.
  TJsRsa(std::string text, std::string publicKey) : text_(std::move(text)), publicKey_(std::move(publicKey)) {}

  // The Base64 cipher text; empty when the key cannot be read or the text is too
  // long for it.
  std::string Encrypt() const;

 private:
  std::string text_;
  std::string publicKey_;
};

}  // namespace ktrx
