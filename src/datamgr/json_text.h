// Reading the JSON texts the managers are handed.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "util/json_io.h"

namespace ktrx {

using Json = nlohmann::ordered_json;

// A JSON object text; throws with a clear message when it is not one. The text
// may hold a password: the message never quotes it.
inline Json ParseJsonObject(const std::string& text) {
  Json j = ParseJsonText<Json>(text);
  if (!j.is_object()) throw std::runtime_error("无效的JSON对象：不是对象。");
  return j;
}

// A member as text (numbers in their JSON form, null or absent as empty).
inline std::string JsonText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace ktrx
