// Parameter texts ("key=value;key2=value2") as pages, sub-systems and settings
// hand them over: every reader on any text, and the writers keep what they wrote.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/param_text.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\n');
  std::string params(in.substr(0, cut));
  std::string key = cut == std::string_view::npos ? "k" : std::string(in.substr(cut + 1, 12));
  std::string value = cut == std::string_view::npos ? "" : std::string(in.substr(std::min(in.size(), cut + 13)));

  ktrx::GetParamValue(params, key);
  ktrx::ReadParamText(params, key);
  ktrx::ExtractParamValue(params, key);
  ktrx::ExtractParamValue(params, key, '\n');
  // The stored form has no escape for its own markers: a value holding "&eq%" or
  // "&lim%" reads back with "=" or ";" there, as every peer of the format does.
  bool markers = value.find("&eq%") != std::string::npos || value.find("&lim%") != std::string::npos;
  if (!markers) Check(ktrx::DecodeParamValue(ktrx::EncodeParamValue(value)) == value, "a stored value decodes to itself");

  std::string written = params;
  if (ktrx::WriteParamText(written, key, value)) {
    if (!markers) Check(ktrx::ReadParamText(written, key) == value, "a written value reads back");
    std::string removed = written;
    Check(ktrx::RemoveParamText(removed, key), "a written key can be removed");
    Check(ktrx::ReadParamText(removed, key).empty(), "a removed key reads empty");
  } else {
    Check(written == params, "a refused write leaves the text");
  }
  return 0;
}
