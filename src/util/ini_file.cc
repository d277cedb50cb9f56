/*
 * Keeps an INI file as a list of lines, each with its raw text and, for headers and entries, the
 * parsed names and value. Lookups read the parsed fields, while ToText writes only the raw text,
 * so comments, blank lines and untouched entries keep their wording. Load turns the bytes into
 * UTF-8 and notes the encoding; Save turns them back and swaps the file in by a rename.
 * UpdateIniFile puts its load, change and save under two locks, while a plain Load followed by
 * Save takes none.
 */
#include "util/ini_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The temporary files of this path that writers killed half way left
// ("<name>.tmp<pid>_<n>" of a process that is gone).
void RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::string prefix = target.filename().string() + ".tmp";
  std::error_code ec;
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // The name "s.ini.tmp812_3" gives pid 812, and the number must stop at the "_". This process's
    // own files are passed over, as another thread may be in the middle of writing one.
    if (pid <= 0 || *end != '_' || pid == ::getpid()) continue;
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone counts as gone:
    // EPERM means a live process of another user, whose file stays.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(e.path(), ec);
  }
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile f;
  f.crlf_ = text.find("\r\n") != std::string_view::npos;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // The piece after a final line break is empty and is no line: "[A]\nk=1\n" gives two lines, so
    // a file does not grow by a blank line on each save.
    if (nl == std::string_view::npos && raw.empty()) break;
    Line line;
    line.raw = std::string(raw);
    std::string_view t = Trim(raw);
    // A header ends at its first "]", and what follows is kept only in raw. A "[" line without "]"
    // falls through and may still be an entry.
    if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
      line.kind = Line::kSection;
      line.section = std::string(Trim(t.substr(1, t.find(']') - 1)));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#' && t.find('=') != std::string_view::npos) {
      size_t eq = t.find('=');
      line.kind = Line::kEntry;
      line.key = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    }
    f.lines_.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return f;
}

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFile();
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  Encoding enc = Encoding::kUtf8;
  // The mark is taken off before parsing, since the first line would otherwise not begin with "["
  // and its section would be missed. Save puts it back.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
    enc = Encoding::kUtf8Bom;
  } else if (!IsValidUtf8(bytes)) {
    bytes = GbkToUtf8(bytes);
    enc = Encoding::kGbk;
  }
  IniFile f = Parse(bytes);
  f.encoding_ = enc;
  return f;
}

int IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::kSection && EqualsIgnoreCase(lines_[i].section, section)) return static_cast<int>(i);
  return -1;
}

int IniFile::FindKey(std::string_view section, std::string_view key) const {
  int s = FindSection(section);
  if (s < 0) return -1;
  // The scan ends at the next header, so keys in a later section of the same name are not found,
  // nor are entries ahead of the first header.
  for (size_t i = s + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i)
    if (lines_[i].kind == Line::kEntry && EqualsIgnoreCase(lines_[i].key, key)) return static_cast<int>(i);
  return -1;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) >= 0; }
bool IniFile::HasKey(std::string_view section, std::string_view key) const { return FindKey(section, key) >= 0; }

std::string IniFile::Read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  int i = FindKey(section, key);
  return i < 0 ? std::string(defaultValue) : lines_[i].value;
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  std::string v = Read(section, key);
  if (v.empty()) return defaultValue;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // The whole value must be a number: "12x" gives the default, as an empty or missing value does.
  return end && *end == '\0' ? static_cast<int>(n) : defaultValue;
}

bool IniFile::CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  auto hasBreak = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  return !section.empty() && !key.empty() && !hasBreak(section) && !hasBreak(key) && !hasBreak(value) &&
         key.find('=') == std::string_view::npos && section.find(']') == std::string_view::npos;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  if (!CanWrite(section, key, value)) return false;
  Line entry;
  entry.kind = Line::kEntry;
  entry.key = std::string(key);
  entry.value = std::string(value);
  entry.raw = entry.key + "=" + entry.value;
  if (int i = FindKey(section, key); i >= 0) {
    entry.key = lines_[i].key;  // keep the key's spelling
    // ToText writes raw and Read looks at value, so both must change together. A line read as "k =
    // 1" is written back as "k=2" when 2 is set.
    entry.raw = entry.key + "=" + entry.value;
    lines_[i] = std::move(entry);
    return true;
  }
  int s = FindSection(section);
  if (s < 0) {
    if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(Line{});
    Line header;
    header.kind = Line::kSection;
    header.section = std::string(section);
    header.raw = "[" + header.section + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(entry));
    return true;
  }
  // After the section's last entry, before trailing blank lines.
  size_t at = s + 1;
  // Comments count as content here, blank lines do not: with [A], k=1, a blank line and [B], at
  // ends as 2 and the entry goes in ahead of the blank line. A section with nothing in it keeps at
  // = s + 1.
  for (size_t i = s + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i)
    if (lines_[i].kind == Line::kEntry || !Trim(lines_[i].raw).empty()) at = i + 1;
  lines_.insert(lines_.begin() + at, std::move(entry));
  return true;
}

void IniFile::EraseKey(std::string_view section, std::string_view key) {
  if (int i = FindKey(section, key); i >= 0) lines_.erase(lines_.begin() + i);
}

void IniFile::EraseSection(std::string_view section) {
  int s = FindSection(section);
  if (s < 0) return;
  size_t e = s + 1;
  while (e < lines_.size() && lines_[e].kind != Line::kSection) ++e;
  lines_.erase(lines_.begin() + s, lines_.begin() + e);
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const Line& l : lines_)
    if (l.kind == Line::kSection) out.push_back(l.section);
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  int s = FindSection(section);
  if (s < 0) return out;
  for (size_t i = s + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i)
    if (lines_[i].kind == Line::kEntry) out.push_back(lines_[i].key);
  return out;
}

// The last line gets a line end too, even if it was read without one.
std::string IniFile::ToText() const {
  std::string out;
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const Line& l : lines_) {
    out += l.raw;
    out += eol;
  }
  return out;
}

bool IniFile::Save(const std::string& path) const {
  namespace fs = std::filesystem;
  std::string bytes = ToText();
  if (encoding_ == Encoding::kGbk) bytes = Utf8ToGbk(bytes);
  if (encoding_ == Encoding::kUtf8Bom) bytes.insert(0, "\xEF\xBB\xBF");
  std::error_code ec;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  static std::atomic<unsigned> counter{0};
  // The pid keeps processes apart and the counter the threads of this one. RemoveStaleTemporaries
  // reads the pid back out of this name, so the two must change together.
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  // The file keeps its mode (a private file stays private); a new one is the
  // user's alone.
  struct stat st;
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // rename swaps the file in one step, so a reader sees the old text or the new one, whole. The
  // data was synced first, so that a crash does not leave the target's name on unwritten contents.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  RemoveStaleTemporaries(path);
  return true;
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
  return IniFile::Load(path).Read(section, key, defaultValue);
}

bool UpdateIniFile(const std::string& path, const std::function<void(IniFile&)>& change) {
  static std::mutex mapMu;
  static std::map<std::string, std::unique_ptr<std::mutex>> locksByPath;
  auto* locks = &locksByPath;
  std::mutex* mu;
  {
    std::lock_guard lock(mapMu);
    // "a.ini" and "./a.ini" give the same key and thus share one mutex.
    std::string key = std::filesystem::absolute(path).lexically_normal().string();
    auto& slot = (*locks)[key];
    // Entries are never taken out of the map, so mu stays valid after mapMu is released.
    if (!slot) slot = std::make_unique<std::mutex>();
    mu = slot.get();
  }
  std::lock_guard lock(*mu);
  // Other processes change the file too: the folder's lock serialises them (the
  // file itself is replaced by each save, so a lock on it would not hold).
  std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing releases the lock
  } unlock{dir};
  while (::flock(dir, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  IniFile f = IniFile::Load(path);
  // change runs with both locks held: it must not call UpdateIniFile for a file in this folder, as
  // that call would wait for a lock its own caller holds.
  change(f);
  // The save ends before unlock closes the folder, so the next writer loads the new file.
  return f.Save(path);
}

}  // namespace ktrx
