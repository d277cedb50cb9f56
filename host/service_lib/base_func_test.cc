/*
 * Exercises the base-function service through its interface, created by its registered name as a
 * caller would get it. The tests cover named values in parameter texts, the text cipher with its
 * encoder, and compression. Success is shown by round trips over all byte values. For failures,
 * the output strings are often filled beforehand, so that a check for an empty one proves the
 * service cleared it. The cipher and zlib tests also build input with the libraries directly,
 * where the service itself would not produce it.
 */
#include "ktrx/host/base_func.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "host/testing/host_services.h"
#include "util/encoding.h"
#include "util/crypto.h"

namespace ktrx {
namespace {

// Each test gets a fresh service and its own error_, which later calls in the same test overwrite.
class BaseFuncTest : public ::testing::Test {
 protected:
  ComPtr<IBaseFuncManager> svc_ = testing::CreateHostService<IBaseFuncManager>("BaseFuncManager.svr");
  std::string error_;

  // Every byte value once, including NUL and bytes that are not valid UTF-8, to catch code that
  // treats the data as C strings or as text.
  static std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }
};

TEST_F(BaseFuncTest, NamedValuesOfParameterTexts) {
  std::string params = "SBSSQ=202401;ResultMsgStr=企业&eq%不存在&lim%请检查";
  // The name is found without regard to case, and the escapes are undone: &eq% reads as an equals
  // sign and &lim% as a semicolon.
  EXPECT_EQ(svc_->GetNamedValue(params, "resultmsgstr"), "企业=不存在;请检查");
  // Only a whole name matches; the tail of ResultMsgStr does not count.
  EXPECT_EQ(svc_->GetNamedValue(params, "MsgStr"), "");
  EXPECT_TRUE(svc_->SetNamedValue(params, "SBSSQ", "202402"));
  EXPECT_TRUE(svc_->SetNamedValue(params, "Flag", "a;b"));
  // An existing name keeps its place and gets the new value, a new one goes to the end with its
  // semicolon escaped, and the untouched value keeps its escapes as written.
  EXPECT_EQ(params, "SBSSQ=202402;ResultMsgStr=企业&eq%不存在&lim%请检查;Flag=a&lim%b");
  EXPECT_FALSE(svc_->SetNamedValue(params, "", "x"));
}

TEST_F(BaseFuncTest, TextCipherRoundTripsEveryByteInBothModes) {
  const std::string key = "0123456789ABCDEF";
  std::string gbk = Utf8ToGbk("北京某某税务师事务所有限公司");
  // The empty text, all bytes, GBK bytes, UTF-8 and a text of more than 200,000 bytes: none may be
  // refused or changed.
  for (const std::string& plain : {std::string(), AllBytes(), gbk, std::string("云密码Pa$$"), AllBytes() + std::string(200000, 'z')}) {
    for (int32_t mode : {kTextCipherRandom, kTextCipherDeterministic}) {
      std::string cipher, back;
      ASSERT_TRUE(svc_->TextEncipher(plain, key, mode, cipher, error_)) << error_;
      // What travels is the encoded cipher: it must survive the encoder too.
      std::string text = svc_->TextEncode(cipher);
      // Nothing outside the URL-safe alphabet may appear, which also rules out padding with equals
      // signs.
      EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos);
      std::string bytes;
      ASSERT_TRUE(svc_->TextDecode(text, bytes, error_)) << error_;
      ASSERT_TRUE(svc_->TextDecipher(bytes, key, mode, back, error_)) << error_;
      EXPECT_EQ(back, plain);
    }
  }
  std::string a, b;
  svc_->TextEncipher("sign me", key, kTextCipherDeterministic, a, error_);
  svc_->TextEncipher("sign me", key, kTextCipherDeterministic, b, error_);
  // The deterministic mode gives equal cipher bytes for equal input, so results can be compared;
  // the random mode below must differ from call to call.
  EXPECT_EQ(a, b);
  svc_->TextEncipher("sign me", key, kTextCipherRandom, a, error_);
  svc_->TextEncipher("sign me", key, kTextCipherRandom, b, error_);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[0], '\x02');
  // Cipher bytes of the earlier form still decipher.
  std::string earlier = "\x01" + AeadSeal("旧口令", key, "ktrx.basefunc.textcipher.v1"), back;
  // The earlier form is built by hand, since TextEncipher writes only format 2.
  ASSERT_TRUE(svc_->TextDecipher(earlier, key, kTextCipherRandom, back, error_)) << error_;
  EXPECT_EQ(back, "旧口令");
}

TEST_F(BaseFuncTest, TextCipherRejectsTamperedTextsOtherKeysAndBadArguments) {
  const std::string key = "0123456789ABCDEF";
  std::string cipher, plain = "stale";
  ASSERT_TRUE(svc_->TextEncipher("口令123", key, kTextCipherRandom, cipher, error_));
  // Flips one bit in every third byte. At 0 this turns format byte 2 into 6, which fails as an
  // unknown format; the later positions fail the integrity check.
  for (size_t at = 0; at < cipher.size(); at += 3) {
    std::string t = cipher;
    t[at] ^= 0x04;
    EXPECT_FALSE(svc_->TextDecipher(t, key, kTextCipherRandom, plain, error_)) << at;
    EXPECT_EQ(plain, "");
  }
  // This key differs from the right one only in the case of its last letter.
  EXPECT_FALSE(svc_->TextDecipher(cipher, "0123456789ABCDEf", kTextCipherRandom, plain, error_));
  EXPECT_EQ(error_, "密文校验失败：密钥不符或内容已被改动");
  // Ten bytes are the format byte and nine sealed ones, too few to open.
  EXPECT_FALSE(svc_->TextDecipher(cipher.substr(0, 10), key, kTextCipherRandom, plain, error_));
  EXPECT_FALSE(svc_->TextDecipher("", key, kTextCipherRandom, plain, error_));
  EXPECT_EQ(error_, "密文格式错误");
  EXPECT_FALSE(svc_->TextEncipher("x", "", kTextCipherRandom, cipher, error_));
  EXPECT_EQ(error_, "加密密钥不能为空");
  // cipher still held the result of the first call, so the refusal must have emptied it.
  EXPECT_EQ(cipher, "");
  EXPECT_FALSE(svc_->TextEncipher("x", key, 7, cipher, error_));
  EXPECT_EQ(error_, "加密模式[7]无效");
  std::string bytes = "stale";
  // Plus and slash belong to ordinary Base64, not to the URL-safe alphabet.
  EXPECT_FALSE(svc_->TextDecode("abc+/", bytes, error_));
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(error_, "编码文本无效");
}

TEST_F(BaseFuncTest, ZipRoundTripsAtEveryLevel) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "{\"nsrsbh\":\"91110000" + std::to_string(i) + "\",\"qymc\":\"某公司\"},";
  text += AllBytes();
  for (int32_t level = -1; level <= 9; ++level) {
    std::string zipped, back;
    ASSERT_TRUE(svc_->ZipCompress(text, level, zipped, error_)) << level;
    // Level 0 only stores, and -1 is the default level, so the size is checked from 1 upwards.
    if (level > 0) {
      EXPECT_LT(zipped.size(), text.size() / 4) << level;
    }
    ASSERT_TRUE(svc_->ZipDecompress(zipped, back, error_)) << error_;
    EXPECT_EQ(back, text);
  }
  std::string zipped, back = "stale";
  ASSERT_TRUE(svc_->ZipCompress("", 6, zipped, error_));
  // Even an empty text compresses to a stream with header and checksum, which is why this succeeds
  // while zero bytes of input are refused in the next test.
  ASSERT_TRUE(svc_->ZipDecompress(zipped, back, error_));
  EXPECT_EQ(back, "");
  EXPECT_FALSE(svc_->ZipCompress("x", 10, zipped, error_));
  EXPECT_EQ(error_, "压缩级别[10]无效");
  EXPECT_FALSE(svc_->ZipCompress("x", -2, zipped, error_));
}

TEST_F(BaseFuncTest, ZipRejectsDamagedTruncatedOrOversizedStreams) {
  std::string zipped, text = "stale";
  ASSERT_TRUE(svc_->ZipCompress(std::string(100000, 'a') + AllBytes(), 6, zipped, error_));
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "解压失败：数据损坏或不完整"},
      {"not a zlib stream", "解压失败：数据损坏或不完整"},
      {zipped.substr(0, zipped.size() / 2), "解压失败：数据损坏或不完整"},
      {zipped.substr(0, zipped.size() - 1), "解压失败：数据损坏或不完整"},  // checksum cut
      {zipped + "x", "解压失败：数据末尾有多余内容"},
  };
  std::string flipped = zipped;
  // A zlib stream ends in a four-byte checksum. The data itself stays intact here, so only the
  // comparison of that checksum can reveal the change.
  flipped[flipped.size() - 2] ^= 0x10;  // checksum
  for (const Case& c : cases) {
    EXPECT_FALSE(svc_->ZipDecompress(c.bytes, text, error_));
    EXPECT_EQ(error_, c.error);
    EXPECT_EQ(text, "");
  }
  EXPECT_FALSE(svc_->ZipDecompress(flipped, text, error_));

  // A stream that inflates past the limit stops there.
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
  std::string bomb;
  std::string zeros(1 << 20, '\0');
  char out[1 << 16];
  for (size_t total = 0; total <= kZipMaxSize; total += zeros.size()) {
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(zeros.size());
    // True just for the final round, because the next total would exceed the limit and end the
    // loop. Z_FINISH may only be given with the last input.
    bool last = total + zeros.size() > kZipMaxSize;
    // A full output buffer means deflate may hold more, so it is called again until it leaves
    // room.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(out);
      zs.avail_out = sizeof out;
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      bomb.append(out, sizeof out - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  // The compressed input is under 1 MiB, so the refusal below comes from the size of the output,
  // not of the input.
  ASSERT_LT(bomb.size(), 1u << 20);
  EXPECT_FALSE(svc_->ZipDecompress(bomb, text, error_));
  EXPECT_EQ(error_, "解压失败：内容超过上限");
}

}  // namespace
}  // namespace ktrx
