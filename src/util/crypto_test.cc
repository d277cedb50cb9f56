/*
 * Checks the digests, both Base64 forms and both ciphers against fixed texts or by round trip,
 * then the decoders and ciphers with damaged input. The cipher tests seal a long text, open it,
 * and then change key, aad, single bits or length and expect a refusal. Output strings are reused
 * between calls, so leftovers of an earlier success would show where emptiness is checked.
 */
#include "util/crypto.h"

#include <gtest/gtest.h>

#include "util/base64.h"

namespace ktrx {
namespace {

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(Md5, KnownVectors) {
  // RFC 1321, appendix A.5.
  struct Case {
    const char* in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.in), c.hex) << c.in;
  auto d = Md5Digest("abc");
  EXPECT_EQ(d[0], 0x90);
  EXPECT_EQ(d[15], 0x72);
  // The length 2 is needed because a plain literal would end at its NUL. The digest temporary
  // lives until the full expression ends, so its pointer holds while the string is copied.
  EXPECT_EQ(Md5Hex(std::string("\0\xff", 2)), HexLower(std::string(reinterpret_cast<const char*>(Md5Digest(std::string("\0\xff", 2)).data()), 16)));
}

TEST(Base64, StandardAndUrlForms) {
  // The last row has bits 111110 111111 111111 111110, values 62 and 63, the two on which the
  // alphabets differ.
  struct Case {
    std::string bytes;
    const char* std64;
    const char* url64;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xfe", "+//+", "-__-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.std64);
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.url64);
    std::string out;
    EXPECT_TRUE(Base64Decode(c.std64, out));
    EXPECT_EQ(out, c.bytes);
    EXPECT_TRUE(Base64UrlDecode(c.url64, out));
    EXPECT_EQ(out, c.bytes);
  }
  std::string all = AllBytes() + AllBytes();
  // Step 37 leaves remainder 1 modulo 3, so the lengths run through all three padding cases, for
  // the head and for the rest of the 512 bytes.
  for (size_t n = 0; n < all.size(); n += 37) {
    std::string out;
    ASSERT_TRUE(Base64Decode(Base64Encode(all.substr(0, n)), out));
    EXPECT_EQ(out, all.substr(0, n));
    ASSERT_TRUE(Base64UrlDecode(Base64UrlEncode(all.substr(n)), out));
    EXPECT_EQ(out, all.substr(n));
  }
  // A non-empty start shows that a refused text clears out.
  std::string out = "stale";
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v!", "Zm 9v", "-__-", "Zm8=x"}) {
    EXPECT_FALSE(Base64Decode(bad, out)) << bad;
    EXPECT_EQ(out, "");
  }
  // "Zg=" fails since padding already given is not topped up, and "Zm9vY" since 5 characters leave
  // one over a whole group.
  for (const char* bad : {"Z", "+//+", "Zm9v!", "Zg=", "Zm9vY"}) EXPECT_FALSE(Base64UrlDecode(bad, out)) << bad;
  EXPECT_TRUE(Base64UrlDecode("Zg==", out));
  EXPECT_EQ(out, "f");
}

TEST(Aead, SealsEveryByteAndRejectsAnyChange) {
  const std::string plain = AllBytes() + std::string(100000, 'x') + AllBytes();
  std::string sealed = AeadSeal(plain, "0123456789abcdef", "purpose");
  EXPECT_EQ(sealed.size(), kAeadNonceSize + plain.size() + kAeadTagSize);
  std::string out;
  ASSERT_TRUE(AeadOpen(sealed, "0123456789abcdef", "purpose", out));
  EXPECT_EQ(out, plain);

  EXPECT_NE(AeadSeal(plain, "0123456789abcdef", "purpose"), sealed);  // a fresh nonce each time
  EXPECT_FALSE(AeadOpen(sealed, "0123456789abcdeF", "purpose", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(AeadOpen(sealed, "0123456789abcdef", "other", out));
  // The first nonce byte, the first cipher byte, one in the middle and the last tag byte.
  for (size_t at : {size_t{0}, kAeadNonceSize, sealed.size() / 2, sealed.size() - 1}) {
    std::string t = sealed;
    t[at] ^= 0x01;
    EXPECT_FALSE(AeadOpen(t, "0123456789abcdef", "purpose", out)) << at;
  }
  EXPECT_FALSE(AeadOpen(sealed.substr(0, sealed.size() - 1), "0123456789abcdef", "purpose", out));
  EXPECT_FALSE(AeadOpen(sealed.substr(0, kAeadNonceSize + kAeadTagSize - 1), "k", "purpose", out));

  std::string empty = AeadSeal("", "k", "");
  ASSERT_TRUE(AeadOpen(empty, "k", "", out));
  EXPECT_EQ(out, "");
}

TEST(Siv, SealsEveryByteAndRejectsAnyChange) {
  const std::string plain = AllBytes() + std::string(100000, 'x') + AllBytes();
  std::string sealed = SivSeal(plain, "0123456789abcdef", "purpose");
  EXPECT_EQ(sealed.size(), 1 + kSivNonceSize + kSivTagSize + 1 + plain.size());
  std::string out;
  ASSERT_TRUE(SivOpen(sealed, "0123456789abcdef", "purpose", out));
  EXPECT_EQ(out, plain);
  EXPECT_NE(SivSeal(plain, "0123456789abcdef", "purpose"), sealed);  // a fresh nonce each time
  EXPECT_FALSE(SivOpen(sealed, "0123456789abcdeF", "purpose", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(SivOpen(sealed, "0123456789abcdef", "other", out));
  // Position 0 turns the flag from 1 to 0, so the nonce is read as the tag; the others hit the
  // nonce, the tag and, twice, the cipher bytes.
  for (size_t at : {size_t{0}, size_t{1}, 1 + kSivNonceSize, sealed.size() / 2, sealed.size() - 1}) {
    std::string t = sealed;
    t[at] ^= 0x01;
    EXPECT_FALSE(SivOpen(t, "0123456789abcdef", "purpose", out)) << at;
  }
  EXPECT_FALSE(SivOpen(sealed.substr(0, sealed.size() - 1), "0123456789abcdef", "purpose", out));
  // 33 bytes: flag, nonce and tag but no cipher byte, one below the minimum.
  EXPECT_FALSE(SivOpen(sealed.substr(0, 1 + kSivNonceSize + kSivTagSize), "k", "purpose", out));
  EXPECT_FALSE(SivOpen("", "k", "purpose", out));
  ASSERT_TRUE(SivOpen(SivSeal("", "k", "p"), "k", "p", out));
  EXPECT_EQ(out, "");
  // A text of the earlier form is no text of this one.
  EXPECT_FALSE(SivOpen(AeadSeal("x", "k", "p"), "k", "p", out));
}

TEST(Siv, DeterministicSealingRepeatsForTheSameTextOnly) {
  const std::string text = "GET\n\ntext/html\n1700000000000\nhttp://127.0.0.1/x";
  std::string a = SivSeal(text, "sign-key", "s", true);
  EXPECT_EQ(a.size(), 1 + kSivTagSize + 1 + text.size());
  EXPECT_EQ(SivSeal(text, "sign-key", "s", true), a);
  std::string other = SivSeal("GET\n\ntext/html\n1700000000001\nhttp://127.0.0.1/x", "sign-key", "s", true);
  // With no nonce the tag starts at offset 1. One changed digit in the text must change it, as the
  // synthetic IV covers the whole message.
  EXPECT_NE(other.substr(1, kSivTagSize), a.substr(1, kSivTagSize));
  EXPECT_NE(SivSeal(text, "other-key", "s", true), a);
  EXPECT_NE(SivSeal(text, "sign-key", "t", true), a);
  std::string out;
  // SivOpen is not told the mode; it reads it from the first byte.
  ASSERT_TRUE(SivOpen(a, "sign-key", "s", out));
  EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace ktrx
