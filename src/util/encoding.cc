#include "util/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace ktrx {

size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c >> 5) == 0x6) {
    extra = 1;
    min = 0x80;
  } else if ((c >> 4) == 0xE) {
    extra = 2;
    min = 0x800;
  } else if ((c >> 3) == 0x1E) {
    extra = 3;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i <= static_cast<size_t>(extra)) return 0;
  char32_t v = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 0x2) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return static_cast<size_t>(extra) + 1;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

bool IsValidUtf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0, n; i < s.size(); i += n)
    if ((n = DecodeUtf8(s, i, cp)) == 0) return false;
  return true;
}

std::string ReplaceInvalidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

size_t Utf8PrefixLength(std::string_view s, size_t max) {
  if (s.size() <= max) return s.size();
  size_t end = max;
  // Back to the first byte of the character that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80 && max - end < 3) --end;
  if (end == max) return max;
  // Only a well-formed character that runs past max is kept whole; stray bytes
  // are cut as bytes.
  char32_t cp;
  size_t n = DecodeUtf8(s, end, cp);
  return n == 0 || end + n <= max ? max : end;
}

namespace {

// Open descriptors of one direction, reused: opening one costs far more than
// converting a short field. A caller takes one (or opens a new one) and gives it
// back, so threads never share a descriptor at the same time.
class Converter {
 public:
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  ~Converter() {
    for (iconv_t cd : free_) iconv_close(cd);
  }
  iconv_t Take() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        iconv_t cd = free_.back();
        free_.pop_back();
        return cd;
      }
    }
    return iconv_open(to_, from_);
  }
  void Give(iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard lock(mu_);
    free_.push_back(cd);
  }

 private:
  const char* to_;
  const char* from_;
  std::mutex mu_;
  std::vector<iconv_t> free_;
};

std::string Convert(Converter& conv, std::string_view in) {
  // ASCII reads the same in UTF-8 and GBK.
  bool ascii = true;
  for (unsigned char c : in) ascii = ascii && c < 0x80;
  if (ascii) return std::string(in);
  iconv_t cd = conv.Take();
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  while (inleft > 0) {
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = outp - out.data();
      out.resize(out.size() * 2);
      outp = out.data() + used;
      outleft = out.size() - used;
    } else {
      // An unconvertible or broken sequence: one "?" for its first byte.
      if (outleft < 1) {
        size_t used = outp - out.data();
        out.resize(out.size() * 2);
        outp = out.data() + used;
        outleft = out.size() - used;
      }
      *outp++ = '?';
      --outleft;
      ++inp;
      --inleft;
    }
  }
  out.resize(outp - out.data());
  conv.Give(cd);
  return out;
}

}  // namespace

namespace {

// GBK and Unicode, through tables built once from iconv: the same results as
// converting with iconv (unconvertible or broken input gives one "?" for its first
// byte and goes on with the next), without a converter per call. Names of
// thousands of companies are converted at every start-up.
struct GbkTables {
  std::vector<char16_t> pairs = std::vector<char16_t>(0x8000, 0);  // (lead-0x80)<<8 | trail -> code, 0: none
  char16_t singles[256] = {};                                        // a byte >= 0x80 on its own
  std::vector<uint16_t> encode = std::vector<uint16_t>(0x10000, 0);  // code -> GBK bytes, 0: none
  std::vector<uint8_t> encodeLen = std::vector<uint8_t>(0x10000, 0);

  GbkTables() {
    // Decoding: per lead byte, one buffer of all its pairs; iconv stops at a pair it
    // cannot convert, which is skipped. Every pair it converts gives one code.
    iconv_t dec = iconv_open("UTF-32LE", "GBK");
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      unsigned char buf[512];
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        buf[2 * trail] = static_cast<unsigned char>(lead);
        buf[2 * trail + 1] = static_cast<unsigned char>(trail);
      }
      unsigned trail = 0;
      while (trail <= 0xFF) {
        iconv(dec, nullptr, nullptr, nullptr, nullptr);
        char* ip = reinterpret_cast<char*>(buf + 2 * trail);
        size_t il = 2 * (0x100 - trail);
        char32_t out[256];
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof out;
        iconv(dec, &ip, &il, &op, &ol);
        size_t consumed = static_cast<size_t>(reinterpret_cast<unsigned char*>(ip) - (buf + 2 * trail));
        size_t produced = (sizeof out - ol) / sizeof(char32_t);
        // A lone byte that converts would break the two-bytes-per-code pairing.
        if (consumed % 2 != 0 || produced != consumed / 2) break;
        for (size_t k = 0; k < produced; ++k)
          if (out[k] < 0x10000) pairs[((lead - 0x80) << 8) | (trail + k)] = static_cast<char16_t>(out[k]);
        trail += static_cast<unsigned>(produced) + 1;  // past the pair it stopped at
      }
      unsigned char one[1] = {static_cast<unsigned char>(lead)};
      iconv(dec, nullptr, nullptr, nullptr, nullptr);
      char* ip = reinterpret_cast<char*>(one);
      size_t il = 1;
      char32_t cp = 0;
      char* op = reinterpret_cast<char*>(&cp);
      size_t ol = sizeof cp;
      if (iconv(dec, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 && ol == 0 && cp < 0x10000)
        singles[lead] = static_cast<char16_t>(cp);
    }
    iconv_close(dec);
    // Encoding: the inverse, the first GBK form of each code winning.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      if (char16_t cp = singles[lead]; cp && !encodeLen[cp]) {
        encode[cp] = static_cast<uint16_t>(lead);
        encodeLen[cp] = 1;
      }
      for (unsigned trail = 0; trail <= 0xFF; ++trail)
        if (char16_t cp = pairs[((lead - 0x80) << 8) | trail]; cp && cp >= 0x80 && !encodeLen[cp]) {
          encode[cp] = static_cast<uint16_t>((lead << 8) | trail);
          encodeLen[cp] = 2;
        }
    }
  }
};

const GbkTables& Tables() {
  static const GbkTables tables;
  return tables;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point of a well-formed UTF-8 sequence at s[i] (no overlong forms, no
// surrogates), with its length; false for anything else.
bool NextUtf8(std::string_view s, size_t i, char32_t& cp, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  char32_t min;
  if (c < 0x80) {
    cp = c;
    len = 1;
    return true;
  } else if ((c >> 5) == 0x6) {
    cp = c & 0x1F, len = 2, min = 0x80;
  } else if ((c >> 4) == 0xE) {
    cp = c & 0x0F, len = 3, min = 0x800;
  } else if ((c >> 3) == 0x1E) {
    cp = c & 0x07, len = 4, min = 0x10000;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 0x2) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string Utf8ToGbk(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  const GbkTables& t = Tables();
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len;
    if (NextUtf8(text, i, cp, len) && (cp < 0x80 || (cp < 0x10000 && t.encodeLen[cp]))) {
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (t.encodeLen[cp] == 1) {
        out.push_back(static_cast<char>(t.encode[cp]));
      } else {
        out.push_back(static_cast<char>(t.encode[cp] >> 8));
        out.push_back(static_cast<char>(t.encode[cp] & 0xFF));
      }
      i += len;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

std::string GbkToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  const GbkTables& t = Tables();
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (i + 1 < bytes.size()) {
      if (char16_t cp = t.pairs[((c - 0x80) << 8) | static_cast<unsigned char>(bytes[i + 1])]) {
        AppendUtf8(out, cp);
        i += 2;
        continue;
      }
    }
    if (char16_t cp = t.singles[c])
      AppendUtf8(out, cp);
    else
      out.push_back('?');
    ++i;
  }
  return out;
}

namespace detail {

std::string IconvUtf8ToGbk(std::string_view text) {
  static Converter conv("GBK", "UTF-8");
  return Convert(conv, text);
}

std::string IconvGbkToUtf8(std::string_view bytes) {
  static Converter conv("UTF-8", "GBK");
  return Convert(conv, bytes);
}

}  // namespace detail

}  // namespace ktrx
