// The archives of the cloud store as the host reads them back: any bytes as an
// archive file, its version line and its digest entry; then the same bytes
// restored as a month's archive over a company database, which a failed restore
// must leave as it was.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "host/cloud/cloud_data.h"

using ktrx::fuzz::Check;

namespace {

// A company database with rows of the month and of others, made once.
const std::string& CompanyDatabase() {
  static const std::string file = [] {
    std::string f = ktrx::fuzz::ScratchFolder() + "company.db";
    ktrx::host::CompanyData data(f, true);
    data.Begin();
    data.Commit();
    return f;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string file = ktrx::fuzz::WriteScratchFile("archive.zip", bytes);
  std::string line, digest;
  if (ktrx::host::ReadArchiveVersion(file, line)) Check(line.size() < 4096, "a version line is small");
  if (ktrx::host::ReadArchiveEntry(file, "DIGEST", digest)) Check(digest.size() < 4096, "a digest is small");
  ktrx::host::ReadArchiveEntry(file, "", digest);

  ktrx::host::CompanyData company(CompanyDatabase(), false);
  auto before = company.Digests();
  auto syncBefore = company.Sync();
  try {
    company.RestoreAll({{"202401", bytes, {7, ""}}}, {}, 0);
    Check(company.Sync()["202401"].version == 7, "a restored month records its version");
  } catch (const std::runtime_error&) {
    Check(company.Digests() == before, "a failed restore changes no rows");
    Check(company.Sync().size() == syncBefore.size(), "a failed restore records no version");
  }
  return 0;
}
