#include "util/param_text.h"

namespace ktrx {

void GetParamValue(std::string_view params, std::string_view key, std::string& value) {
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

}  // namespace ktrx
