// TWinInetHttpHeader: the stream client's header list.
#include <cmath>
#include <vector>

#include "net/http_clients.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

class TWinInetHttpHeader : public Implements<ComObject, IHttpHeader> {
 public:
  int32_t GetCount() override { return static_cast<int32_t>(lines_.size()); }
  std::string GetName(int32_t index) override { return Valid(index) ? lines_[index].name : std::string(); }
  std::string GetValue(const std::string& name) override {
    int32_t i = IndexOfName(name);
    return i < 0 ? std::string() : lines_[i].value;
  }
  std::string GetValueFromIndex(int32_t index) override { return Valid(index) ? lines_[index].value : std::string(); }
  std::string GetContentType() override { return GetValue("Content-Type"); }
  TDateTime GetLastModified() override { return lastModified_; }
  void SetValue(const std::string& name, const std::string& value) override {
    int32_t i = IndexOfName(name);
    if (i < 0) {
      lines_.push_back({name, TrimBlanks(value), true});
    } else {
      lines_[i].value = TrimBlanks(value);
    }
  }
  void SetValueFromIndex(int32_t index, const std::string& value) override {
    if (Valid(index)) lines_[index].value = TrimBlanks(value);
  }
  void SetContentType(const std::string& value) override { SetValue("Content-Type", value); }
  void SetLastModified(TDateTime value) override { lastModified_ = value; }
  void Clear() override { lines_.clear(); }
  int32_t IndexOfName(const std::string& name) override {
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].named && EqualsIgnoreCase(lines_[i].name, name)) return static_cast<int32_t>(i);
    return -1;
  }
  void Delete(int32_t index) override {
    if (Valid(index)) lines_.erase(lines_.begin() + index);
  }
  int32_t Remove(const std::string& name) override {
    int32_t i = IndexOfName(name);
    if (i >= 0) Delete(i);
    return i;
  }
  void SetText(const std::string& text, char delimiter) override {
    lines_.clear();
    std::string_view rest(text);
    while (!rest.empty()) {
      size_t end = delimiter ? rest.find(delimiter) : rest.find_first_of("\r\n");
      std::string_view line = rest.substr(0, end);
      if (end == std::string_view::npos) {
        rest = {};
      } else {
        size_t skip = 1;
        if (!delimiter && rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') skip = 2;
        rest.remove_prefix(end + skip);
      }
      if (line.empty() && !delimiter) continue;
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        lines_.push_back({std::string(), std::string(line), false});
      } else {
        lines_.push_back({std::string(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)), true});
      }
    }
  }
  void SetRawText(const char* text, char delimiter) override { SetText(text ? std::string(text) : std::string(), delimiter); }
  std::string GetText() override {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) out += "\r\n";
      out += lines_[i].named ? lines_[i].name + ":" + lines_[i].value : lines_[i].value;
    }
    return out;
  }

 private:
  struct Line {
    std::string name;
    std::string value;
    bool named;  // false for a line without a colon (the status line)
  };
  bool Valid(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < lines_.size(); }

  std::vector<Line> lines_;
  TDateTime lastModified_ = 0;
};

}  // namespace

ComPtr<IHttpHeader> NewHttpHeader() { return MakeComAs<IHttpHeader, TWinInetHttpHeader>(); }

}  // namespace ktrx
