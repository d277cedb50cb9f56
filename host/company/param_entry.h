// Replacing one entry of a parameter text ("name=value;...").
#pragma once

#include <string>

namespace ktrx::host {

// Sets name to value: the first entry named exactly name is replaced, otherwise
// the entry is appended after a ";" (none before the first entry).
inline void SetParamEntry(std::string& params, const std::string& name, const std::string& value) {
  size_t at = 0;
  while (at <= params.size()) {
    size_t end = params.find(';', at);
    if (end == std::string::npos) end = params.size();
    if (params.compare(at, name.size() + 1, name + "=") == 0 && at + name.size() + 1 <= end) {
      params.replace(at + name.size() + 1, end - at - name.size() - 1, value);
      return;
    }
    at = end + 1;
  }
  if (!params.empty() && params.back() != ';') params += ';';
  params += name + "=" + value;
}

}  // namespace ktrx::host
