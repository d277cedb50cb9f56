#include "frame/cipher_keys.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/testing/test_root.h"
#include "util/text_cipher.h"

namespace ktrx {
namespace {

class CipherKeysTest : public ::testing::Test {
 protected:
  testing::TestRoot root_;
};

TEST_F(CipherKeysTest, KeysComeFromTheSettingsFileWithBuiltInDefaults) {
  EXPECT_EQ(CipherKeyFile(), root_.root() + "Configs/KTRXCipher.ini");
  std::string builtIn = ProxyFileKey();
  EXPECT_EQ(builtIn.size(), 16u);
  std::string storedWithBuiltIn = EncryptText("口令");

  root_.WriteFile("Configs/KTRXCipher.ini", "[cipher]\ntextkey=agency own key 01\nProxyFileKey=\n");
  EXPECT_EQ(CipherKey("TextKey", "x"), "agency own key 01");
  EXPECT_EQ(ProxyFileKey(), builtIn);  // an empty setting keeps the built-in key
  std::string plain, error;
  EXPECT_FALSE(DecryptText(storedWithBuiltIn, plain, &error));  // the key changed
  std::string stored = EncryptText("口令");
  ASSERT_TRUE(DecryptText(stored, plain, &error)) << error;
  EXPECT_EQ(plain, "口令");
  ASSERT_TRUE(TCrypt("agency own key 01").Decrypt(stored, plain));
  EXPECT_EQ(plain, "口令");
}

TEST(CipherKeysNoRoot, BuiltInKeysServeWithoutAnAgencyRoot) {
  EXPECT_EQ(CipherKeyFile(), "");
  std::string plain;
  ASSERT_TRUE(DecryptText(EncryptText("x"), plain));
  EXPECT_EQ(plain, "x");
}

TEST_F(CipherKeysTest, EachCipherHasItsOwnKey) {
  std::string stored = EncryptText("秘密"), plain, error;
  EXPECT_FALSE(DecodeProxyPassword("(*)" + stored, ProxyPasswordKey(), plain, &error));
  EXPECT_FALSE(DecipherText(stored, ProxyFileKey(), plain, &error));
  ASSERT_TRUE(DecodeProxyPassword(EncodeProxyPassword("秘密", ProxyPasswordKey()), ProxyPasswordKey(), plain, &error));
  EXPECT_EQ(plain, "秘密");
}

TEST_F(CipherKeysTest, TheTextKeyIsTheInstallationsOwnInAPrivateFile) {
  std::string stored = EncryptText("x");  // the first use makes the key
  std::string key = TextKey();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(TextKey(), key);
  std::filesystem::perms p = std::filesystem::status(CipherKeyFile()).permissions();
  EXPECT_EQ(p & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  // A stored password opens under this key only, never under the built-in one.
  std::string plain;
  ASSERT_TRUE(DecryptText(stored, plain));
  EXPECT_FALSE(TCrypt("Jd2!Ks6#Wf8@Yg4$").Decrypt(stored, plain));
  // Another installation makes another key.
  testing::TestRoot other;
  EXPECT_NE(TextKey(), key);
  // The shared keys stay the built-in ones.
  EXPECT_EQ(ProxyFileKey().size(), 16u);
}

// A password stored under the built-in key by an earlier version still opens.
TEST_F(CipherKeysTest, PasswordsStoredUnderTheBuiltInKeyStillOpen) {
  std::string earlier = TCrypt("Jd2!Ks6#Wf8@Yg4$").Encrypt("旧口令"), plain;
  ASSERT_TRUE(DecryptText(earlier, plain));
  EXPECT_EQ(plain, "旧口令");
  EXPECT_FALSE(DecryptText(TCrypt("some other key").Encrypt("x"), plain));
}

}  // namespace
}  // namespace ktrx
