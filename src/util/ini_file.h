// INI files with the Windows profile semantics the configuration relies on:
// case-insensitive sections and keys, first match wins, defaults for what is
// missing. A file is read as UTF-8 when it is valid UTF-8, otherwise as GBK, and
// written back in the encoding it was read in (new files: UTF-8). Saving writes a
// temporary file beside the target and renames it over the old one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ktrx {

class IniFile {
 public:
  enum class Encoding { kUtf8, kUtf8Bom, kGbk };

  IniFile() = default;
  // Parses UTF-8 text (no encoding detection).
  static IniFile Parse(std::string_view utf8Text);
  // Reads a file; a missing or unreadable file gives an empty one.
  static IniFile Load(const std::string& path);

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  std::string Read(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
  // Whether an entry reads back as written: a non-empty section and key, no line
  // break in any of the three, no "=" in the key and no "]" in the section.
  static bool CanWrite(std::string_view section, std::string_view key, std::string_view value);
  // Sets the first matching key, or appends it (and its section) when missing.
  // An entry that cannot be written (CanWrite) changes nothing and answers false:
  // it would break the file's lines and change other entries.
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  void EraseKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // The text in UTF-8 with "\r\n" line ends when the file had them.
  std::string ToText() const;
  // Writes atomically in the file's encoding, keeping the file's mode (a new file
  // is 0600). False (errno set) on failure.
  bool Save(const std::string& path) const;

  Encoding encoding() const { return encoding_; }
  void set_encoding(Encoding e) { encoding_ = e; }

 private:
  struct Line {
    std::string raw;      // the line as read (for comments and blank lines)
    std::string section;  // for a section header: its name
    std::string key;      // for an entry: its key (trimmed)
    std::string value;    // for an entry: its value (trimmed)
    enum Kind { kOther, kSection, kEntry } kind = kOther;
  };
  // Index of the section header line, or -1.
  int FindSection(std::string_view section) const;
  int FindKey(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::kUtf8;
  bool crlf_ = false;
};

// Reads one value of a file.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue = {});
// Loads, changes and saves a file under a lock for that path within the process
// and a lock on its folder across processes, so that concurrent writers never
// lose each other's keys. False when locking or saving failed.
bool UpdateIniFile(const std::string& path, const std::function<void(IniFile&)>& change);

}  // namespace ktrx
