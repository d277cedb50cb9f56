#include "util/json_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/encoding.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex4(std::string& out, unsigned v) {
  const char six[6] = {'\\', 'u', kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
  out.append(six, 6);
}

void AppendEscapedCodePoint(std::string& out, char32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    AppendHex4(out, 0xD800 + (cp >> 10));
    AppendHex4(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendHex4(out, cp);
  }
}

// Bytes a JSON string holds as they stand.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;
inline bool Plain(unsigned char c) { return kPlain.plain[c]; }

// Any byte of w that may not be plain: from 0x7F up, below 0x20, '"' or '\\'
// (a word that answers true is looked at byte by byte).
inline bool MayHoldSpecial(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto hasZero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return ((w | (w + kOnes)) & kHigh) || ((w - kOnes * 0x20) & ~w & kHigh) || hasZero(w ^ (kOnes * '"')) ||
         hasZero(w ^ (kOnes * '\\'));
}

// The first position from at that holds no plain byte (or the end).
size_t SkipPlain(std::string_view s, size_t at) {
  while (at + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + at, 8);
    if (MayHoldSpecial(w)) break;
    at += 8;
  }
  while (at < s.size() && Plain(static_cast<unsigned char>(s[at]))) ++at;
  return at;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned Hex4(std::string_view s, size_t at) {
  unsigned v = 0;
  for (size_t k = at; k < at + 4; ++k) {
    char c = s[k];
    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A one-pass checker of one JSON value that writes its compact ASCII form. What
// stays as it stands is copied in runs, only where something before it changed;
// a text already in that form is copied once at the end.
class Compactor {
 public:
  explicit Compactor(std::string_view in) : in_(in) {}

  std::optional<std::string> Run() {
    if (in_.size() >= 1 && static_cast<unsigned char>(in_[0]) == 0xEF) {
      if (in_.size() < 3 || static_cast<unsigned char>(in_[1]) != 0xBB || static_cast<unsigned char>(in_[2]) != 0xBF)
        return std::nullopt;
      at_ = 3;
      Drop(0, 3);
    }
    // What the containers still open expect: true for an object.
    std::vector<bool> open;
    for (;;) {
      // A value.
      SkipSpace();
      if (at_ >= in_.size()) return std::nullopt;
      char c = in_[at_];
      if (c == '{' || c == '[') {
        bool object = c == '{';
        ++at_;
        SkipSpace();
        if (at_ < in_.size() && in_[at_] == (object ? '}' : ']')) {
          ++at_;
        } else {
          open.push_back(object);
          if (object && !Key()) return std::nullopt;
          continue;
        }
      } else if (!Scalar()) {
        return std::nullopt;
      }
      // After a value: a separator, the end of containers, or the end of the text.
      for (;;) {
        SkipSpace();
        if (open.empty()) {
          if (at_ != in_.size()) return std::nullopt;
          if (!changed_) return std::string(in_);
          out_.append(in_.data() + pending_, in_.size() - pending_);
          return std::move(out_);
        }
        if (at_ >= in_.size()) return std::nullopt;
        char d = in_[at_];
        bool object = open.back();
        if (d == ',') {
          ++at_;
          if (object && !Key()) return std::nullopt;
          break;
        }
        if (d != (object ? '}' : ']')) return std::nullopt;
        ++at_;
        open.pop_back();
      }
    }
  }

 private:
  void SkipSpace() {
    size_t from = at_;
    while (at_ < in_.size() && IsSpace(in_[at_])) ++at_;
    if (at_ != from) Drop(from, at_);
  }

  // The input bytes [from, to) are left out of the output, or written as with.
  void Drop(size_t from, size_t to) {
    if (!changed_) out_.reserve(in_.size() + in_.size() / 4);
    changed_ = true;
    out_.append(in_.data() + pending_, from - pending_);
    pending_ = to;
  }
  void Replace(size_t from, size_t to, char32_t cp) {
    Drop(from, to);
    AppendEscapedCodePoint(out_, cp);
  }

  // A member's name and its colon.
  bool Key() {
    SkipSpace();
    if (at_ >= in_.size() || in_[at_] != '"' || !String()) return false;
    SkipSpace();
    if (at_ >= in_.size() || in_[at_] != ':') return false;
    ++at_;
    return true;
  }

  bool Scalar() {
    char c = in_[at_];
    if (c == '"') return String();
    if (c == '-' || IsDigit(c)) return Number();
    for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (in_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return false;
  }

  bool Number() {
    size_t from = at_;
    if (in_[at_] == '-') ++at_;
    if (at_ >= in_.size()) return false;
    if (in_[at_] == '0') {
      ++at_;
    } else if (IsDigit(in_[at_])) {
      while (at_ < in_.size() && IsDigit(in_[at_])) ++at_;
    } else {
      return false;
    }
    if (at_ < in_.size() && in_[at_] == '.') {
      ++at_;
      if (at_ >= in_.size() || !IsDigit(in_[at_])) return false;
      while (at_ < in_.size() && IsDigit(in_[at_])) ++at_;
    }
    bool exponent = at_ < in_.size() && (in_[at_] == 'e' || in_[at_] == 'E');
    if (exponent) {
      ++at_;
      if (at_ < in_.size() && (in_[at_] == '+' || in_[at_] == '-')) ++at_;
      if (at_ >= in_.size() || !IsDigit(in_[at_])) return false;
      while (at_ < in_.size() && IsDigit(in_[at_])) ++at_;
    }
    // A number too large for a double is no value (the library refuses it too).
    if ((exponent || at_ - from > 300) && !std::isfinite(std::strtod(std::string(in_.substr(from, at_ - from)).c_str(), nullptr)))
      return false;
    return true;
  }

  // A string from its opening quote (at_) to past its closing one.
  bool String() {
    ++at_;
    for (;;) {
      at_ = SkipPlain(in_, at_);
      if (at_ >= in_.size()) return false;
      unsigned char c = static_cast<unsigned char>(in_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape()) return false;
        continue;
      }
      if (c == 0x7F) {
        Replace(at_, at_ + 1, c);
        ++at_;
        continue;
      }
      char32_t cp;
      size_t n = DecodeUtf8(in_, at_, cp);
      if (n == 0) return false;
      Replace(at_, at_ + n, cp);
      at_ += n;
    }
  }

  // An escape, written as it stands; a \u escape of a surrogate must be a pair.
  bool Escape() {
    if (at_ + 1 >= in_.size()) return false;
    char e = in_[at_ + 1];
    if (e != 'u') {
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') return false;
      at_ += 2;
      return true;
    }
    if (!HexEscapeAt(at_)) return false;
    unsigned v = Hex4(in_, at_ + 2);
    size_t length = 6;
    if (v >= 0xDC00 && v <= 0xDFFF) return false;
    if (v >= 0xD800 && v <= 0xDBFF) {
      if (!HexEscapeAt(at_ + 6)) return false;
      unsigned low = Hex4(in_, at_ + 8);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      length = 12;
    }
    at_ += length;
    return true;
  }

  bool HexEscapeAt(size_t at) const {
    if (at + 6 > in_.size() || in_[at] != '\\' || in_[at + 1] != 'u') return false;
    for (size_t k = at + 2; k < at + 6; ++k)
      if (!IsHex(in_[k])) return false;
    return true;
  }

  std::string_view in_;
  size_t at_ = 0;
  // The output so far, which stands for in_[0, pending_), once something changed.
  bool changed_ = false;
  std::string out_;
  size_t pending_ = 0;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (Plain(c)) {
      size_t run = SkipPlain(s, i);
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: AppendHex4(out, c);
      }
      ++i;
      continue;
    }
    // The common case of Chinese text: a well-formed three-byte character, not a
    // surrogate, not overlong.
    if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      unsigned c1 = static_cast<unsigned char>(s[i + 1]), c2 = static_cast<unsigned char>(s[i + 2]);
      unsigned v = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        AppendHex4(out, v);
        i += 3;
        continue;
      }
    }
    char32_t cp;
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      // Bytes that are no UTF-8: the library's own replacement rules, for the whole
      // rest of the text.
      std::string tail = DumpJson(nlohmann::ordered_json(std::string(s.substr(i))), true);
      out.append(tail, 1, tail.size() - 1);
      return;
    }
    AppendEscapedCodePoint(out, cp);
    i += n;
  }
  out += '"';
}

void AppendJsonMember(std::string& out, bool& first, std::string_view key, std::string_view value) {
  if (!first) out += ',';
  first = false;
  AppendJsonString(out, key);
  out += ':';
  AppendJsonString(out, value);
}

std::optional<std::string> CompactAsciiJson(std::string_view text) { return Compactor(text).Run(); }

}  // namespace ktrx
