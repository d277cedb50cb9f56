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

// Values as ReadParamText/WriteParamText keep them: "=" is stored as "&eq%" and
// ";" as "&lim%".
std::string EncodeParamValue(std::string_view value);
std::string DecodeParamValue(std::string_view stored);

// The entry functions below take a key as a whole entry key (the text before the
// entry's first "="), compared without regard to case; the first entry wins.

// The decoded value of key; empty when the key is absent or empty.
std::string ReadParamText(std::string_view params, std::string_view key);
// Replaces the value of key's first entry, or appends "key=value" (after a ";"
// when params does not end in one). False, params unchanged, for an empty key or
// one holding "=" or ";".
bool WriteParamText(std::string& params, std::string_view key, std::string_view value);
// Removes every entry of key with its separator; answers whether one was there.
bool RemoveParamText(std::string& params, std::string_view key);

// The decoded value after key and "=" up to separator or the end, where the entry
// starts at the beginning of params or right after a separator; empty when the
// key is absent or empty.
std::string ExtractParamValue(std::string_view params, std::string_view key, char separator = ';');

}  // namespace ktrx
