// Reading and writing JSON texts. A text may carry a secret (a password, a
// ticket): the error of a malformed one names where it failed, never what it read
// there. Written texts come from databases and files that may hold bytes that are
// no UTF-8: those are replaced, never a reason to fail.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ktrx/format.h"

namespace ktrx {

// The message of a failed parse: the byte position only.
inline std::string JsonSyntaxError(const nlohmann::json::parse_error& e) {
  return Format("JSON格式错误：第%d个字节处无法解析。", static_cast<int>(e.byte));
}

// The value of text; throws std::runtime_error with JsonSyntaxError's message.
template <class J = nlohmann::ordered_json>
J ParseJsonText(std::string_view text) {
  try {
    return J::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(JsonSyntaxError(e));
  }
}

// A member of an object read as text: a string as it stands, another value in its
// JSON form, null, absent or a j that is no object as empty.
template <class J>
std::string JsonMemberText(const J& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->template get<std::string>() : it->dump();
}

// The text of j; bytes that are no UTF-8 in its strings become U+FFFD. With
// asciiOnly every other character is escaped as \uXXXX.
template <class J>
std::string DumpJson(const J& j, bool asciiOnly = false) {
  return j.dump(-1, ' ', asciiOnly, J::error_handler_t::replace);
}

}  // namespace ktrx
