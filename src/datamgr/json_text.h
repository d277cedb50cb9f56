// Reading the JSON texts the managers are handed.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ktrx {

using Json = nlohmann::ordered_json;

// A JSON object text; throws with a clear message when it is not one.
inline Json ParseJsonObject(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error("无效的JSON对象：" + text);
  return j;
}

// A member as text (numbers in their JSON form, null or absent as empty).
inline std::string JsonText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace ktrx
