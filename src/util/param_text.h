// Parameter texts: entries of key, "=" and value separated by ";".
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

// Clears value, then, unless key is empty, finds the first occurrence of key + "="
// (case-sensitive, anywhere: a longer key ending in the same letters matches too,
// which callers rely on) and takes the text after it up to the next ";" or the end.
void GetParamValue(std::string_view params, std::string_view key, std::string& value);
std::string GetParamValue(std::string_view params, std::string_view key);

}  // namespace ktrx
