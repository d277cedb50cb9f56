// INI files as the configuration reads them: any bytes (UTF-8, GBK, a BOM, CR
// LF or not), then the reads, writes and the save the services make. A saved file
// reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/encoding.h"
#include "util/ini_file.h"

using ktrx::IniFile;
using ktrx::fuzz::Check;

namespace {
bool Trimmed(const std::string& s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  return s.empty() || (!blank(s.front()) && !blank(s.back()));
}
// Every CR ends a line (a lone CR inside a line is kept, but where it ends a
// line it reads as part of the line end).
bool OnlyCrLf(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n' || (i > 0 && s[i - 1] == '\r'))) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string path = ktrx::fuzz::WriteScratchFile("fuzz.ini", bytes);
  IniFile ini = IniFile::Load(path);
  for (const std::string& section : ini.Sections()) {
    for (const std::string& key : ini.Keys(section)) {
      Check(ini.HasKey(section, key), "a listed key is there");
      ini.Read(section, key);
      ini.ReadInt(section, key, -1);
    }
  }
  // A write of a key taken from the input, then the whole save and reload.
  std::string section = bytes.substr(0, bytes.size() / 3), key = bytes.substr(bytes.size() / 3, 8);
  bool plain = section.find_first_of("[]=\r\n") == std::string::npos && key.find_first_of("[]=;\r\n") == std::string::npos &&
               !key.empty() && key[0] != '#' && ktrx::IsValidUtf8(section) && ktrx::IsValidUtf8(key) &&
               Trimmed(section) && Trimmed(key);
  // (Keys and sections are the callers' own names: one with a line break or a
  // bracket is no name a caller writes.)
  std::string text = ini.ToText();
  if (OnlyCrLf(bytes)) Check(IniFile::Parse(text).ToText() == text, "text parses back to itself");
  if (!plain && (section + key).find_first_of("\r\n") != std::string::npos) {
    Check(!ini.Write(section, key, "v"), "a name with a line break is refused");
    Check(ini.ToText() == text, "a refused write changes nothing");
  }
  // An empty section is no name either: it is refused too.
  if (plain && !ini.Write(section, key, "v")) {
    Check(!IniFile::CanWrite(section, key, "v"), "a plain name is written");
    plain = false;
  }
  if (plain) {
    Check(ini.Read(section, key) == "v", "a written key reads back");
    text = ini.ToText();
    Check(IniFile::Parse(text).Read(section, key) == "v", "a written key parses back");
  }
  if (ini.Save(path)) {
    IniFile again = IniFile::Load(path);
    if (plain && ini.encoding() != IniFile::Encoding::kGbk) {
      Check(again.Read(section, key) == "v", "a saved key reads back");
      if (OnlyCrLf(bytes)) Check(again.ToText() == text, "a save reads back");
    }
  }
  ini.EraseKey(section, key);
  ini.EraseSection(section);
  return 0;
}
