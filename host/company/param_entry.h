// One entry of a parameter text ("name=value;..."), found by its exact name (not
// by a longer name ending in it).
#pragma once

#include <string>

namespace ktrx::host {

// The value's range [begin, end) of the first entry named name; false when none.
inline bool FindParamEntry(const std::string& params, const std::string& name, size_t& begin, size_t& end) {
  size_t at = 0;
  while (at <= params.size()) {
    end = params.find(';', at);
    if (end == std::string::npos) end = params.size();
    if (params.compare(at, name.size() + 1, name + "=") == 0 && at + name.size() + 1 <= end) {
      begin = at + name.size() + 1;
      return true;
    }
    at = end + 1;
  }
  return false;
}

inline std::string GetParamEntry(const std::string& params, const std::string& name) {
  size_t b = 0, e = 0;
  return FindParamEntry(params, name, b, e) ? params.substr(b, e - b) : std::string();
}

// Sets name to value: the first entry of that name is replaced, otherwise the
// entry is appended after a ";" (none before the first entry).
inline void SetParamEntry(std::string& params, const std::string& name, const std::string& value) {
  size_t b = 0, e = 0;
  if (FindParamEntry(params, name, b, e)) {
    params.replace(b, e - b, value);
    return;
  }
  if (!params.empty() && params.back() != ';') params += ';';
  params += name + "=" + value;
}

}  // namespace ktrx::host
