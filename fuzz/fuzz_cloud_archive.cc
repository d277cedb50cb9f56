// The archives of the cloud store as the host reads them back: any bytes as an
// archive file, its version line and its digest entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/cloud/cloud_data.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file =
      ktrx::fuzz::WriteScratchFile("archive.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string line, digest;
  if (ktrx::host::ReadArchiveVersion(file, line)) Check(line.size() < 4096, "a version line is small");
  if (ktrx::host::ReadArchiveEntry(file, "DIGEST", digest)) Check(digest.size() < 4096, "a digest is small");
  ktrx::host::ReadArchiveEntry(file, "", digest);
  return 0;
}
