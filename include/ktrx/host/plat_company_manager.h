// The host's company manager "svrlib://servicelib/PlatCompanyManager.svr": the
// agency's client companies as the host keeps them, the current company and its
// switch (with the before/after handlers the application manager installs), the
// fixed-size company and registration records, the companies' sub-systems and the
// saved company points of batch work.
//
// The records are the host's binary layout: packed, each field a length byte
// followed by up to `capacity` GBK bytes (a field occupies capacity + 1 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// One field of a fixed record.
struct FixedField {
  const char* name;
  uint16_t offset;
  uint8_t capacity;
};

template <size_t N>
struct FixedRecord {
  static constexpr size_t kSize = N;
  uint8_t bytes[N] = {};
};

// The company record of the host (TPlatCompanyBaseInfo).
using TPlatCompanyBaseInfo = FixedRecord<1534>;
// The national-tax registration details of a company.
using TPlatCompanyGSInfo = FixedRecord<2024>;
// The local-tax registration details of a company.
using TPlatCompanyDSInfo = FixedRecord<926>;
using TPlatCompanyBaseInfoList = std::vector<TPlatCompanyBaseInfo>;

namespace detail {
template <size_t N>
constexpr std::array<FixedField, N> Packed(const std::pair<const char*, uint8_t> (&fields)[N]) {
  std::array<FixedField, N> out{};
  uint16_t at = 0;
  for (size_t i = 0; i < N; ++i) {
    out[i] = FixedField{fields[i].first, at, fields[i].second};
    at = static_cast<uint16_t>(at + fields[i].second + 1);
  }
  return out;
}
template <size_t N>
constexpr size_t PackedSize(const std::array<FixedField, N>& f) {
  return f[N - 1].offset + f[N - 1].capacity + 1u;
}
}  // namespace detail

// The company record's fields; the names are the company properties they fill.
// The industry name takes the rest of the record up to a length byte's reach; the
// bytes after it are reserved (zero).
inline constexpr std::pair<const char*, uint8_t> kCompanyBaseFieldCaps[] = {
    {"QYID", 20},      {"QYSBH", 30},     {"QYDJXH", 30},   {"SWDJZH", 30},   {"QYMC", 80},    {"FDDBRMC", 60},
    {"CWFZR", 60},     {"CWFZRLXHM", 50}, {"CWFZRBGDH", 50}, {"BSY", 60},     {"BSYLXHM", 50}, {"BSYBGDH", 50},
    {"XZQHDM", 10},    {"JYDXZQHDM", 10}, {"ZCDZ", 200},    {"YYDZ", 200},    {"YZBM", 6},     {"EMAIL", 60},
    {"QYDHHM", 60},    {"QYCZHM", 60},    {"HYDM", 20},     {"HYMC", 255}};
inline constexpr auto kCompanyBaseFields = detail::Packed(kCompanyBaseFieldCaps);
static_assert(kCompanyBaseFields[1].offset == 21 && kCompanyBaseFields[14].offset == 604);
static_assert(kCompanyBaseFields[21].offset == 1217);
static_assert(detail::PackedSize(kCompanyBaseFields) <= TPlatCompanyBaseInfo::kSize);

inline constexpr std::pair<const char*, uint8_t> kCompanyGSFieldCaps[] = {
    {"NSRSBH", 30},   {"NSRBM", 30},     {"NSRMC", 80},    {"FDDBRMC", 60},  {"DHHM", 60},     {"YZBM", 6},
    {"ZCDZ", 200},    {"YYDZ", 200},     {"SSHY", 20},     {"SSHYMC", 60},   {"DJZCLX_DM", 8}, {"NSRZT", 20},
    {"KHYH", 40},     {"YHZH", 100},     {"NSRLX", 20},    {"XYDJ", 20},     {"SSSWJG_DM", 20}, {"SSSWJG_MC", 80},
    {"SSDLJG", 20},   {"JKBZ", 1},       {"ZDH", 20},      {"SQR", 20},      {"SMR", 20},      {"KSSCJYRQ", 20},
    {"KSHLND", 20},   {"KJZG", 20},      {"ZJGMC", 50},    {"ZJGSWDJH", 20}, {"FZR", 20},      {"JBZH", 50},
    {"FLZSH", 50},    {"ICCARD", 255},   {"QYLXDM", 20},   {"QYLXMC", 50},   {"GXSJ", 20},     {"GXBZ", 2},
    {"extendVo", 255}};
inline constexpr auto kCompanyGSFields = detail::Packed(kCompanyGSFieldCaps);
static_assert(detail::PackedSize(kCompanyGSFields) == TPlatCompanyGSInfo::kSize);

inline constexpr std::pair<const char*, uint8_t> kCompanyDSFieldCaps[] = {
    {"KJYWRMC", 80}, {"KJYWRBM", 20}, {"NSRSBH", 20}, {"ZGSWJG", 20},  {"ZGSWJGMC", 80}, {"YZBM", 6},
    {"DZ", 80},      {"DH", 32},      {"DZXX", 50},   {"CWFZR", 40},   {"FRDB", 40},     {"DJZCLX", 3},
    {"DJZCLXMC", 50}, {"HY", 20},     {"HYMC", 50},   {"SBYF", 6},     {"GSGBZE", 30},   {"SFSS", 1},
    {"GXSJ", 20},    {"GXBZ", 2},     {"extendVo", 255}};
inline constexpr auto kCompanyDSFields = detail::Packed(kCompanyDSFieldCaps);
static_assert(detail::PackedSize(kCompanyDSFields) == TPlatCompanyDSInfo::kSize);

// The GBK bytes of a field (a length byte above the capacity is cut to it).
inline std::string ReadFixedField(const uint8_t* record, const FixedField& f) {
  size_t n = record[f.offset];
  if (n > f.capacity) n = f.capacity;
  return std::string(reinterpret_cast<const char*>(record + f.offset + 1), n);
}

// Stores GBK bytes in a field, cut at the capacity without splitting a two-byte
// character; the unused bytes of the field are zeroed.
inline void WriteFixedField(uint8_t* record, const FixedField& f, std::string_view gbk) {
  // A text that fits is stored whole; only a longer one is cut.
  size_t n = gbk.size() <= f.capacity ? gbk.size() : 0;
  while (n < gbk.size()) {
    size_t step = static_cast<uint8_t>(gbk[n]) >= 0x81 && n + 1 < gbk.size() ? 2 : 1;
    if (n + step > f.capacity) break;
    n += step;
  }
  record[f.offset] = static_cast<uint8_t>(n);
  std::memcpy(record + f.offset + 1, gbk.data(), n);
  std::memset(record + f.offset + 1 + n, 0, f.capacity - n);
}

// The field of a table by name (exact), or nil.
template <size_t N>
const FixedField* FindFixedField(const std::array<FixedField, N>& fields, std::string_view name) {
  for (const FixedField& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

// The application manager's side of a company switch. nsrsbh is the taxpayer
// number, params the switch parameters ("name=value;..."), which the handlers read
// and change. allowEmpty lets an empty number stand for "no company". extra is the
// host's own argument (the switch's sequence number). Each answers 0 to go on.
struct ICompanySwitchHandler : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{30959845-26C0-44F1-AEC1-5441D74527BA}");

  virtual int32_t BeforeSwitchCompany(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                                      intptr_t extra) = 0;
  virtual int32_t AfterSwitchCompany(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                                     intptr_t extra) = 0;

 protected:
  ~ICompanySwitchHandler() = default;
};

// The host's company source: its companies as fixed records.
struct IPlatCompanySource : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{44A68A5D-F270-4A4B-A459-88292072CD96}");

  // Reads the company store again; false when it cannot be read.
  virtual bool Refresh() = 0;
  // Appends the records of one company (nsrsbh) or of all (empty), ordered by
  // taxpayer number. filter is kept for the callers that pass one; an empty filter
  // selects every company. False when the store cannot be read.
  virtual bool GetCompanyList(const std::string& nsrsbh, const std::string& filter,
                              TPlatCompanyBaseInfoList& list) = 0;

 protected:
  ~IPlatCompanySource() = default;
};

struct IPlatCompanyManager : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{1CBF8F70-0B56-4F21-A0F0-F59F884A9060}");

  // Installs (or, with nil, removes) the handler called before and after every
  // switch of the current company.
  virtual void SetSwitchHandler(ICompanySwitchHandler* handler) = 0;
  virtual ComPtr<IPlatCompanySource> GetCompanySource() = 0;
  // The taxpayer number of the host's current company (empty: none).
  virtual std::string GetCurrentCompany() = 0;
  // Makes nsrsbh the current company (empty: none). params in and out; on failure
  // it holds "ResultMsgStr=<reason>" and the previous company stays current.
  virtual int32_t SwitchCompany(const std::string& nsrsbh, std::string& params) = 0;
  // The same without parameters in; result the parameters out.
  virtual int32_t SwitchCompanyContext(const std::string& nsrsbh, std::string& result) = 0;
  // Saves the current company: point is the value to restore it, current its number.
  virtual int32_t SaveCompanyPoint(std::string& point, std::string& current) = 0;
  // Switches back to a saved point (an unknown point does nothing and fails).
  virtual int32_t RestoreCompanyPoint(std::string& point) = 0;
  // Ends the work of a sub-system on a company.
  virtual int32_t FreeSubAppCompany(const std::string& nsrsbh, const std::string& appCode,
                                    std::string& result) = 0;
  // The records of a company; 0 when filled, -1 when the host has none.
  virtual int32_t GetCompanyBaseInfo(const std::string& nsrsbh, TPlatCompanyBaseInfo& record) = 0;
  virtual int32_t GetCompanyGSInfo(const std::string& nsrsbh, TPlatCompanyGSInfo& record) = 0;
  virtual int32_t GetCompanyDSInfo(const std::string& nsrsbh, TPlatCompanyDSInfo& record) = 0;
  // Whether the company is registered in a sub-system.
  virtual bool IsCompanyInSubApp(const std::string& nsrsbh, const std::string& appCode) = 0;
  // The sub-system codes the company is registered in, in store order.
  virtual std::vector<std::string> GetCompanySubApps(const std::string& nsrsbh) = 0;
  // Opens the company in a sub-system. params in ("HideSplash", "SBSSQ") and out
  // ("ResultMsgStr" on failure); 0 on success.
  virtual int32_t InitCompanyInSubApp(const std::string& appCode, const std::string& nsrsbh,
                                      std::string& params) = 0;
  // The taxpayer numbers of the companies registered in a sub-system, ordered.
  virtual std::vector<std::string> GetSubAppCompanies(const std::string& appCode) = 0;
  // Removes the company with portal id qyid from the host. One of agencyA and
  // agencyB names the agency the company belongs to (by the agency's kind). 0 on
  // success; otherwise result holds "ResultMsgStr=<reason>" and nothing changed.
  virtual int32_t DeleteCompany(const std::string& qyid, const std::string& agencyA, const std::string& agencyB,
                                std::string& result) = 0;
  // Has the host's views read the company list again after a change.
  virtual void RefreshCompanyList() = 0;

  // The company's tax-bureau login password, kept enciphered by the host: 0 with
  // the password (empty when none is stored), -1 for an unknown company.
  virtual int32_t GetCompanyPassword(const std::string& nsrsbh, std::string& password) = 0;
  virtual int32_t SetCompanyPassword(const std::string& nsrsbh, const std::string& password) = 0;
  // Renames the company with portal id qyid of the agency (agencyA or agencyB, as
  // for DeleteCompany) and keeps its password; a non-empty swjgdm becomes its tax
  // office (swjgdm out: the office kept). 0 on success, -1 when nothing changed.
  virtual int32_t ModifyCompany(const std::string& qyid, const std::string& agencyA, const std::string& agencyB,
                                const std::string& nsrsbh, const std::string& qymc, const std::string& password,
                                std::string& swjgdm) = 0;
  // Checks that the platform takes the company with the registration parameters
  // (a JSON text of named texts). 0, or -1 with result "ResultMsgStr=<reason>".
  virtual int32_t RegisterCompany(const std::string& nsrsbh, const std::string& params, std::string& result) = 0;
  // Registers the company under its password and name for the agency (agencyA or
  // agencyB) with the registration parameters: 0 on success, otherwise -1 wrong
  // password, -2 unknown to the bureau, -3 bad arguments, -4 extension record
  // failed, -5 password not stored, -6 basic record not stored (nothing stored).
  // created tells whether the company is new to the host (false: it was already
  // registered and only its name and password changed).
  virtual int32_t AddCompanyWithPassword(const std::string& nsrsbh, const std::string& password,
                                         const std::string& qymc, const std::string& agencyA,
                                         const std::string& agencyB, const std::string& params, bool& created) = 0;
  // Takes back a registration that AddCompanyWithPassword created in this host's
  // session and that was never confirmed; 0 when removed or not there.
  virtual int32_t UnregisterCompany(const std::string& nsrsbh) = 0;
  // Marks a company added in this session as complete: a host started later keeps
  // it. A registration left unconfirmed is dropped when the host opens its store.
  virtual int32_t ConfirmCompany(const std::string& nsrsbh) = 0;
  // Stages a company record and a national-tax registration record;
  // CommitCompanyInfo writes the staged records of nsrsbh in one transaction (a
  // field left empty keeps the stored value) and clears them. 0 on success;
  // -1 with result "ResultMsgStr=<reason>" and nothing written.
  virtual int32_t WriteBasicInfo(const TPlatCompanyBaseInfo& record) = 0;
  virtual int32_t WriteTaxInfo(const TPlatCompanyGSInfo& record) = 0;
  virtual int32_t CommitCompanyInfo(const std::string& nsrsbh, std::string& result) = 0;
  // Fetches the company's basic information from the online company-information
  // service the host is configured for and stores it. 0, or -1 with result
  // "ResultMsgStr=<reason>".
  virtual int32_t DownloadCompanyBaseInfo(const std::string& nsrsbh, std::string& result) = 0;

 protected:
  ~IPlatCompanyManager() = default;
};

}  // namespace ktrx
