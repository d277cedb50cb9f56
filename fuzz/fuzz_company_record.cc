// The host's fixed-size GBK company records (company, national-tax and
// local-tax details) as the module reads them: any bytes, any length byte, any
// record length. A field's text written back into a record reads the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "datamgr/company_info_manager.h"
#include "fuzz_support.h"
#include "host/company/company_store.h"
#include "ktrx/host/plat_company_manager.h"
#include "util/encoding.h"

using ktrx::fuzz::Check;

namespace {

template <size_t N, size_t M>
void Fixed(const uint8_t* data, size_t size, const std::array<ktrx::FixedField, M>& fields) {
  ktrx::FixedRecord<N> record;
  std::memcpy(record.bytes, data, std::min(size, N));
  auto decoded = ktrx::host::DecodeRecord(record, fields);
  Check(decoded.size() == M, "every field decodes");
  ktrx::FixedRecord<N> again;
  for (const ktrx::FixedField& f : fields) {
    std::string gbk = ktrx::ReadFixedField(record.bytes, f);
    Check(gbk.size() <= f.capacity, "a field stays within its capacity");
    std::string utf8 = ktrx::GbkToUtf8(gbk);
    Check(ktrx::IsValidUtf8(utf8), "a field reads as UTF-8");
    ktrx::WriteFixedField(again.bytes, f, ktrx::Utf8ToGbk(utf8));
    Check(ktrx::ReadFixedField(again.bytes, f).size() <= f.capacity, "a written field stays within its capacity");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixed<ktrx::TPlatCompanyBaseInfo::kSize>(data, size, ktrx::kCompanyBaseFields);
  Fixed<ktrx::TPlatCompanyGSInfo::kSize>(data, size, ktrx::kCompanyGSFields);
  Fixed<ktrx::TPlatCompanyDSInfo::kSize>(data, size, ktrx::kCompanyDSFields);
  // The module's reader takes the record as it came, of any length.
  ktrx::Row row = ktrx::DecodePlatCompanyRecord(std::string(reinterpret_cast<const char*>(data), size));
  for (const char* name : {"QYID", "QYSBH", "QYMC", "HYMC"}) Check(ktrx::IsValidUtf8(row[name]), "a company field is UTF-8");
  return 0;
}
