// The host's base-function manager.
#include "ktrx/host/base_func.h"

#include <zlib.h>

#include "host/service_lib/host_service_class.h"
#include "util/base64.h"
#include "util/crypto.h"
#include "util/param_text.h"

namespace ktrx::host {
namespace {

// The first byte of the cipher bytes: the format, so that a later one can be told.
// The first byte names the format: 2 (AES-256-SIV, HKDF key) is written, 1
// (AES-256-GCM) of earlier versions is still read.
constexpr char kCipherFormat1 = '\x01';
constexpr char kCipherFormat2 = '\x02';
// Each format authenticates its own label along with the text, so bytes sealed as one format do
// not open as the other even if the first byte is exchanged. The labels belong to the stored form:
// changing one makes existing cipher bytes undecipherable.
constexpr std::string_view kCipherAad = "ktrx.basefunc.textcipher.v1";
constexpr std::string_view kCipherAad2 = "ktrx.basefunc.textcipher.v2";

// Empties the output so that a failed call leaves neither an older value nor a partial result in
// it. The constant false lets a caller refuse in a single return statement.
bool Fail(std::string& error, std::string reason, std::string& out) {
  out.clear();
  error = std::move(reason);
  return false;
}

// Touches out and error only when it refuses; on success both still hold what the caller passed
// in.
bool CheckCipherArgs(const std::string& key, int32_t mode, std::string& error, std::string& out) {
  if (key.empty()) return Fail(error, "加密密钥不能为空", out);
  if (mode != kTextCipherRandom && mode != kTextCipherDeterministic)
    return Fail(error, "加密模式[" + std::to_string(mode) + "]无效", out);
  return true;
}

class TBaseFuncManager : public Implements<ComObject, IBaseFuncManager> {
 public:
  std::string GetNamedValue(const std::string& params, const std::string& name) override {
    return ReadParamText(params, name);
  }

  bool SetNamedValue(std::string& params, const std::string& name, const std::string& value) override {
    return WriteParamText(params, name, value);
  }

  bool TextEncipher(const std::string& plain, const std::string& key, int32_t mode, std::string& cipher,
                    std::string& error) override {
    if (!CheckCipherArgs(key, mode, error, cipher)) return false;
    try {
      // The format byte stands in front of the sealed bytes, outside the encryption, because the
      // reader needs it before it can choose how to open the rest.
      cipher = kCipherFormat2 + SivSeal(plain, key, kCipherAad2, mode == kTextCipherDeterministic);
    } catch (const std::exception& e) {
      return Fail(error, e.what(), cipher);
    }
    error.clear();
    return true;
  }

  bool TextDecipher(const std::string& cipher, const std::string& key, int32_t mode, std::string& plain,
                    std::string& error) override {
    // The mode is checked for validity but does not steer the opening: the format byte alone picks
    // the algorithm, and cipher bytes of both modes open the same way.
    if (!CheckCipherArgs(key, mode, error, plain)) return false;
    if (cipher.empty() || (cipher[0] != kCipherFormat1 && cipher[0] != kCipherFormat2))
      return Fail(error, "密文格式错误", plain);
    try {
      // Only the bytes after the format byte were sealed. The emptiness check above guarantees
      // that there is a first byte to skip.
      std::string_view sealed = std::string_view(cipher).substr(1);
      bool opened = cipher[0] == kCipherFormat2 ? SivOpen(sealed, key, kCipherAad2, plain)
                                                : AeadOpen(sealed, key, kCipherAad, plain);
      if (!opened)
        return Fail(error, "密文校验失败：密钥不符或内容已被改动", plain);
    } catch (const std::exception& e) {
      return Fail(error, e.what(), plain);
    }
    error.clear();
    return true;
  }

  std::string TextEncode(const std::string& bytes) override { return Base64UrlEncode(bytes); }

  bool TextDecode(const std::string& text, std::string& bytes, std::string& error) override {
    if (!Base64UrlDecode(text, bytes)) return Fail(error, "编码文本无效", bytes);
    error.clear();
    return true;
  }

  bool ZipCompress(const std::string& text, int32_t level, std::string& zipped, std::string& error) override {
    // These are zlib's own levels: -1 takes its default, 0 stores without compressing, 9
    // compresses hardest.
    if (level < -1 || level > 9) return Fail(error, "压缩级别[" + std::to_string(level) + "]无效", zipped);
    // compressBound is the worst case for this length, so the buffer cannot prove too small.
    // compress2 then sets size to the length really used, and the resize below cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                       static_cast<uLong>(text.size()), level);
    if (rc != Z_OK) return Fail(error, std::string("压缩失败：") + zError(rc), zipped);
    out.resize(size);
    zipped = std::move(out);
    error.clear();
    return true;
  }

  bool ZipDecompress(const std::string& zipped, std::string& text, std::string& error) override {
    text.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Fail(error, "解压失败：无法初始化", text);
    // zlib declares its input pointer without const, though inflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped.data()));
    zs.avail_in = static_cast<uInt>(zipped.size());
    std::string out;
    char buf[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = inflate(&zs, Z_NO_FLUSH);
      out.append(buf, sizeof buf - zs.avail_out);
      // Checked after each buffer, so at most one buffer of 64 KiB beyond the limit is ever held.
      // A text of exactly kZipMaxSize bytes still passes. Setting rc ends the loop and selects the
      // message below.
      if (out.size() > kZipMaxSize) rc = Z_MEM_ERROR;
      // No progress with input left means the stream is cut short.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)) rc = Z_DATA_ERROR;
    }
    // inflate stops by itself at the end of the stream and leaves what follows it in avail_in. A
    // valid stream plus one extra byte therefore ends here with avail_in 1 and is refused.
    bool trailing = rc == Z_STREAM_END && zs.avail_in != 0;
    inflateEnd(&zs);
    if (rc == Z_MEM_ERROR) return Fail(error, "解压失败：内容超过上限", text);
    if (rc != Z_STREAM_END) return Fail(error, "解压失败：数据损坏或不完整", text);
    if (trailing) return Fail(error, "解压失败：数据末尾有多余内容", text);
    text = std::move(out);
    error.clear();
    return true;
  }
};

// The constant exists for its initializer, which registers the service while static objects are
// being set up.
const bool kRegistered = RegisterHostServiceClass<IBaseFuncManager, TBaseFuncManager>("BaseFuncManager.svr");

}  // namespace
}  // namespace ktrx::host
