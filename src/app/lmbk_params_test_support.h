// Test support: the single sign-on start's parameter as the launching program
// makes it, AES-128-ECB with PKCS#7 under the key padded with zero bytes to 16,
// written as hexadecimal text.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace ktrx::testing {

inline std::string EncryptLmbkParams(const std::string& plain, const std::string& key = "%&*5820QWEK") {
  unsigned char k[16] = {};
  std::copy_n(key.begin(), std::min<size_t>(key.size(), 16), k);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 32, '\0');
  int n = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, k, nullptr);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + tail));
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : out) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

}  // namespace ktrx::testing
