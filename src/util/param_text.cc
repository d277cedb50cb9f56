/*
 * Looks up and edits values directly in the parameter text, with no parsed form kept.
 * GetParamValue searches for the key and "=" as a bare substring and returns the stored text
 * undecoded. The entry functions instead walk the text through ForEachEntry, match whole keys with
 * KeyIs and decode what they read. An Entry holds offsets into the text, so it is good only until
 * that text changes.
 */
#include "util/param_text.h"

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr std::string_view kEq = "&eq%";
constexpr std::string_view kLim = "&lim%";

// One entry of a parameter text: where it starts and ends (before its separator)
// and where its value starts (npos when it has no "=").
struct Entry {
  size_t begin;
  size_t end;
  size_t value;
};

// Calls visit for each entry in order until it answers false.
template <class Visit>
void ForEachEntry(std::string_view params, char separator, Visit visit) {
  size_t begin = 0;
  // "<=" also visits the empty entry after a final separator: "A=1;" gives 0 to 3 and then 4 to 4.
  // RemoveParamText needs it to keep that ";".
  while (begin <= params.size()) {
    size_t end = params.find(separator, begin);
    if (end == std::string_view::npos) end = params.size();
    // The search stays inside the entry; in "A;A=3" the first entry must not pick up the "=" of
    // the second.
    size_t eq = params.substr(begin, end - begin).find('=');
    Entry e{begin, end, eq == std::string_view::npos ? std::string_view::npos : begin + eq + 1};
    if (!visit(e)) return;
    begin = end + 1;
  }
}

bool KeyIs(std::string_view params, const Entry& e, std::string_view key) {
  // value - 1 is the position of the "=", so for "A=x=y" the key is 2 - 1 - 0 = 1 character long.
  // The npos test must come first, as that sum means nothing without a "=".
  return e.value != std::string_view::npos && EqualsIgnoreCase(params.substr(e.begin, e.value - 1 - e.begin), key);
}

// The first entry of key, or false.
bool FindEntry(std::string_view params, std::string_view key, char separator, Entry& found) {
  bool hit = false;
  ForEachEntry(params, separator, [&](const Entry& e) {
    // True moves on to the next entry, false ends the walk, so a later duplicate never replaces
    // the first hit.
    if (!KeyIs(params, e, key)) return true;
    found = e;
    hit = true;
    return false;
  });
  return hit;
}

}  // namespace

void GetParamValue(std::string_view params, std::string_view key, std::string& value) {
  // Cleared before params and key are read, so neither may be a view into value.
  value.clear();
  if (key.empty()) return;
  std::string needle(key);
  needle += '=';
  size_t at = params.find(needle);
  if (at == std::string_view::npos) return;
  size_t begin = at + needle.size();
  size_t end = params.find(';', begin);
  value.assign(params.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::string GetParamValue(std::string_view params, std::string_view key) {
  std::string v;
  GetParamValue(params, key, v);
  return v;
}

std::string EncodeParamValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '=')
      out += kEq;
    else if (c == ';')
      out += kLim;
    else
      out += c;
  }
  return out;
}

std::string DecodeParamValue(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size();) {
    // compare stops at the end of stored, so a cut-off "&eq" is no match and is copied as it is:
    // "&lim%&eq%&eq" becomes ";=&eq". Decoded characters are not looked at again.
    if (stored.compare(i, kEq.size(), kEq) == 0) {
      out += '=';
      i += kEq.size();
    } else if (stored.compare(i, kLim.size(), kLim) == 0) {
      out += ';';
      i += kLim.size();
    } else {
      out += stored[i++];
    }
  }
  return out;
}

std::string ReadParamText(std::string_view params, std::string_view key) {
  Entry e{};
  // An empty key has to be refused here: it would match an entry such as "=x".
  if (key.empty() || !FindEntry(params, key, ';', e)) return {};
  return DecodeParamValue(params.substr(e.value, e.end - e.value));
}

bool WriteParamText(std::string& params, std::string_view key, std::string_view value) {
  if (key.empty() || key.find_first_of("=;") != std::string_view::npos) return false;
  std::string stored = EncodeParamValue(value);
  Entry e{};
  if (FindEntry(params, key, ';', e)) {
    // Only the value is replaced: for key "b" in "A=1;B=old;C=3" that is 6 to 9, so the stored "B"
    // keeps its case.
    params.replace(e.value, e.end - e.value, stored);
    return true;
  }
  if (!params.empty() && params.back() != ';') params += ';';
  params.append(key);
  params += '=';
  params += stored;
  return true;
}

bool RemoveParamText(std::string& params, std::string_view key) {
  if (key.empty()) return false;
  // The other entries are kept as they are, empty ones (and a final ";") too.
  std::string kept;
  bool removed = false;
  bool first = true;
  ForEachEntry(params, ';', [&](const Entry& e) {
    if (KeyIs(params, e, key)) {
      removed = true;
    } else {
      // first, not kept.empty(), decides on the separator: removing A from ";B=2;A=1" keeps an
      // empty first entry, and its ";" would otherwise be lost.
      if (!first) kept += ';';
      kept.append(params, e.begin, e.end - e.begin);
      first = false;
    }
    return true;
  });
  if (removed) params = std::move(kept);
  return removed;
}

std::string ExtractParamValue(std::string_view params, std::string_view key, char separator) {
  Entry e{};
  if (key.empty() || !FindEntry(params, key, separator, e)) return {};
  return DecodeParamValue(params.substr(e.value, e.end - e.value));
}

}  // namespace ktrx
