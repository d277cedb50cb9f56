// Compression of the blobs the business database keeps: report files as zlib
// streams, invoice XML as a one-entry ZIP archive. Everything works in memory.
#pragma once

#include <string>

namespace ktrx {

// Data that already begins with the zlib header (0x78 0x9C), or is shorter than
// two bytes, is kept as it is; anything else is deflated at level 6 (zlib format).
bool CompressToStream(const std::string& data, std::string& dest);

// A ZIP archive holding text under entry; false with the reason in error.
bool ZipText(const std::string& entry, const std::string& text, std::string& archive, std::string& error);
// The first entry of a ZIP archive.
bool UnzipFirst(const std::string& archive, std::string& text, std::string& error);

}  // namespace ktrx
