// The host's base-function manager "svrlib://servicelib/BaseFuncManager.svr":
// named values of parameter texts, the text cipher (TextCipher), the text encoder
// (TextEncoder) and compression (TZipUtil). Failing operations answer false with
// the reason in error and leave their output empty.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

// Mode flags of the text cipher. Random: a fresh nonce each time (for secrets).
// Deterministic: the same text and key always give the same cipher bytes (for
// texts a peer recomputes and compares, such as a signature).
inline constexpr int32_t kTextCipherRandom = 0;
inline constexpr int32_t kTextCipherDeterministic = 1;

struct IBaseFuncManager : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{AD557692-0DD7-4393-ABCE-124FAAFCB6B5}");

  // The value of name in a parameter text ("key=value;...", whole keys compared
  // without regard to case, "&eq%"/"&lim%" decoded); empty when absent.
  virtual std::string GetNamedValue(const std::string& params, const std::string& name) = 0;
  // Sets name in a parameter text (replaces its first entry or appends one). False
  // for an empty name or one holding "=" or ";".
  virtual bool SetNamedValue(std::string& params, const std::string& name, const std::string& value) = 0;

  // TextCipher: AES-256-SIV under a key derived from the key text by HKDF (the
  // callers use 16 characters; any non-empty text is taken); the deterministic mode
  // gives equal cipher bytes for equal texts. Cipher bytes of the earlier
  // AES-256-GCM form are still deciphered. The cipher bytes are binary; the
  // text encoder makes them fit for URLs, headers and bodies. Deciphering fails on
  // any change to the bytes and under another key; mode is checked, not needed.
  virtual bool TextEncipher(const std::string& plain, const std::string& key, int32_t mode, std::string& cipher,
                            std::string& error) = 0;
  virtual bool TextDecipher(const std::string& cipher, const std::string& key, int32_t mode, std::string& plain,
                            std::string& error) = 0;

  // TextEncoder: bytes as URL-safe Base64 without padding ("A-Z a-z 0-9 - _"), and
  // back (padding accepted).
  virtual std::string TextEncode(const std::string& bytes) = 0;
  virtual bool TextDecode(const std::string& text, std::string& bytes, std::string& error) = 0;

  // TZipUtil: a zlib stream of text at level 0 (stored) to 9 (smallest), or -1 for
  // zlib's default; and back. Decompressing fails on a damaged or truncated stream,
  // bytes after its end, or a result over kZipMaxSize.
  virtual bool ZipCompress(const std::string& text, int32_t level, std::string& zipped, std::string& error) = 0;
  virtual bool ZipDecompress(const std::string& zipped, std::string& text, std::string& error) = 0;

 protected:
  ~IBaseFuncManager() = default;
};

// The largest text ZipDecompress gives back (64 MiB): a small stream cannot make
// the host run out of memory.
inline constexpr size_t kZipMaxSize = size_t{64} << 20;

}  // namespace ktrx
