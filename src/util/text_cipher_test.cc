#include "util/text_cipher.h"

#include <gtest/gtest.h>

#include "util/base64.h"
#include "util/crypto.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

// Texts every cipher must give back byte for byte.
std::vector<std::string> Texts() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string utf8 = "代理记账：北京某某财务咨询有限公司 ¥1,234.56 ✓ 😀";
  std::string longText;
  for (int i = 0; i < 5000; ++i) longText += utf8;
  return {"p", "pass=word;1", utf8, Utf8ToGbk(utf8), all, all + Utf8ToGbk(utf8) + all, longText};
}

// Keys of two ciphers (the callers take theirs from the agency's settings).
const std::string kKey = "Jd2!Ks6#Wf8@Yg4$";
const std::string kProxyKey = "Hc7$Np3^Xe9&Ub5*";

std::string EncryptText(std::string_view plain) { return TCrypt(kKey).Encrypt(plain); }
bool DecryptText(std::string_view text, std::string& plain, std::string* error = nullptr) {
  return TCrypt(kKey).Decrypt(text, plain, error);
}
std::string EncodeProxyPassword(std::string_view plain) { return ktrx::EncodeProxyPassword(plain, kProxyKey); }
bool DecodeProxyPassword(std::string_view stored, std::string& plain, std::string* error = nullptr) {
  return ktrx::DecodeProxyPassword(stored, kProxyKey, plain, error);
}

TEST(TextCipher, EveryCipherRoundTripsUtf8GbkAndEveryByte) {
  for (const std::string& t : Texts()) {
    std::string plain, error;
    std::string stored = EncryptText(t);
    EXPECT_EQ(stored.rfind("v2:", 0), 0u);
    ASSERT_TRUE(DecryptText(stored, plain, &error)) << error;
    EXPECT_EQ(plain, t);

    ASSERT_TRUE(DecipherText(EncipherText(t, kProxyKey), kProxyKey, plain, &error)) << error;
    EXPECT_EQ(plain, t);

    std::string proxy = EncodeProxyPassword(t);
    EXPECT_EQ(proxy.rfind("(*)v2:", 0), 0u);
    ASSERT_TRUE(DecodeProxyPassword(proxy, plain, &error)) << error;
    EXPECT_EQ(plain, t);
  }
}

// Texts stored by earlier versions ("v1:", AES-256-GCM) stay readable.
TEST(TextCipher, ReadsTheEarlierForm) {
  std::string plain, error;
  std::string v1 = "v1:" + Base64Encode(AeadSeal("旧密码", kKey, "ktrx.textcipher.v1"));
  ASSERT_TRUE(DecryptText(v1, plain, &error)) << error;
  EXPECT_EQ(plain, "旧密码");
  EXPECT_FALSE(DecryptText("v1:" + Base64Encode(AeadSeal("x", "another key 1234", "ktrx.textcipher.v1")), plain));
}

TEST(TextCipher, TamperedForeignOrMisKeyedTextsFailClearly) {
  std::string stored = EncryptText("秘密");
  std::string sealed;
  ASSERT_TRUE(Base64Decode(stored.substr(3), sealed));
  std::string flipped = sealed;
  flipped[flipped.size() / 2] ^= 0x20;
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"v2:" + Base64Encode(flipped), "密文校验失败：密钥不符或内容已被改动"},
      {stored.substr(0, stored.size() - 4), "密文校验失败：密钥不符或内容已被改动"},
      {EncipherText("秘密", "another key 1234"), "密文校验失败：密钥不符或内容已被改动"},
      {"v2:abc$", "密文格式错误：编码无效"},
      {"v2:", "密文校验失败：密钥不符或内容已被改动"},
      {"v1:" + stored.substr(3), "密文校验失败：密钥不符或内容已被改动"},  // a v2 text read as v1
      {"v3:" + stored.substr(3), "密文格式错误：缺少版本标记"},
      {"plain password", "密文格式错误：缺少版本标记"},
  };
  for (const Case& c : cases) {
    std::string plain = "stale", error;
    EXPECT_FALSE(DecryptText(c.text, plain, &error)) << c.text;
    EXPECT_EQ(plain, "");
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string plain, error;
  EXPECT_FALSE(DecodeProxyPassword("(*)" + stored.substr(0, stored.size() - 1), plain, &error));
  EXPECT_EQ(plain, "");
  // Each cipher has its own key: one's text does not open with another.
  EXPECT_FALSE(DecodeProxyPassword("(*)" + stored, plain, &error));
  EXPECT_FALSE(DecipherText(stored, kProxyKey, plain, &error));
}

TEST(TextCipher, EmptyAndUnmarkedTexts) {
  EXPECT_EQ(EncryptText(""), "");
  std::string plain = "stale";
  EXPECT_TRUE(DecryptText("", plain));
  EXPECT_EQ(plain, "");
  EXPECT_EQ(EncodeProxyPassword(""), "");
  // A proxy password stored without the mark is a plain password.
  EXPECT_TRUE(DecodeProxyPassword("plain;pw", plain));
  EXPECT_EQ(plain, "plain;pw");
  EXPECT_TRUE(DecodeProxyPassword("(*)", plain));
  EXPECT_EQ(plain, "");
}

}  // namespace
}  // namespace ktrx
