#include "datamgr/text_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "datamgr/manager_context.h"
#include "frame/log.h"

namespace ktrx {
namespace {

constexpr const char* kPrefix = "{AES}";

std::string Key() {
  std::string text = DataManagerContext().sysConfig("Security", "TextCipherKey", kDefaultTextCipherKey);
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), 32);
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Unbase64(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  bytes.assign(3 * text.size() / 4 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t pad = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
  bytes.resize(static_cast<size_t>(n) - pad);
  return true;
}

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string EncipherText(const std::string& plain) {
  std::string key = Key();
  unsigned char iv[12];
  RAND_bytes(iv, sizeof iv);
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string ct(plain.size() + 16, '\0');
  int len = 0, fin = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
  EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(ct.data()), &len,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(ct.data()) + len, &fin);
  ct.resize(static_cast<size_t>(len + fin));
  unsigned char tag[16];
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, sizeof tag, tag);
  return kPrefix + Base64(std::string(reinterpret_cast<char*>(iv), sizeof iv) +
                          std::string(reinterpret_cast<char*>(tag), sizeof tag) + ct);
}

std::string DecipherText(const std::string& stored) {
  if (stored.empty()) return {};
  std::string raw;
  if (stored.rfind(kPrefix, 0) != 0 || !Unbase64(stored.substr(5), raw) || raw.size() < 28) {
    LogError("密码密文格式无效，已忽略。");
    return {};
  }
  std::string key = Key();
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string pt(raw.size() - 28 + 16, '\0');
  int len = 0, fin = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes);
  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(pt.data()), &len, bytes + 28,
                    static_cast<int>(raw.size() - 28));
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(bytes + 12));
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(pt.data()) + len, &fin) <= 0) {
    LogError("密码解密失败，已忽略。");
    return {};
  }
  pt.resize(static_cast<size_t>(len + fin));
  return pt;
}

}  // namespace ktrx
