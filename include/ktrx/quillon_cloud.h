// The cloud backup of the business sub-systems. The cloud component outside the
// module offers the management interface ("svrlib://servicelib/QuillonCloudMgt.svr"),
// which hands out one backup interface per sub-system and company. Months are
// "yyyyMM"; a year entry "yyyy" stands for the year's annual data and "full" for the
// company's data that belongs to no period. Passwords reach these interfaces only
// in the module's cloud form (ConvertCloudPassword). No operation throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// Progress of an upload or download: the sub-system's hint, the number of steps
// and the step reached.
struct QuillonProgressCallback {
  void (*proc)(void* self, const std::string& hint, int32_t maxStep, int32_t curPos) = nullptr;
  void* self = nullptr;
};
// Months whose cloud and local data both changed since they last agreed. refused
// true: none of them is transferred; false: they follow the conflict options
// (months to overwrite are transferred, the others are kept as they are).
struct QuillonConflictCallback {
  void (*proc)(void* self, const std::string& appCode, const std::vector<std::string>& months, bool& refused) =
      nullptr;
  void* self = nullptr;
};

// One parsed version line.
struct QuillonVersion {
  std::string month;
  int32_t version = 0;
  std::string time;  // "yyyy-MM-dd hh:mm:ss" of the backup ("" for a local line)
};

// The backup interface of one sub-system for one company, signed in with the
// account and password it was handed out for. Operations that reach the cloud
// data fail with "未登录云账号" when the sign-in failed.
struct IQuillonCloudInf : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C2427920-141B-40DA-ACDD-76F0F0479911}");

  // false when the company's cloud backup is closed (or the account unknown).
  virtual bool IsCloudOpened() = 0;
  // a: one version line per month the cloud holds; b: the months the cloud holds
  // data of that this company never uploaded from here.
  virtual void GetServerVersions(const std::vector<std::string>& months, std::vector<std::string>& a,
                                 std::vector<std::string>& b) = 0;
  virtual void SetConflictOptions(const std::vector<std::string>& overwrite, const std::vector<std::string>& keep) = 0;
  // The entries with local data within the last `count` months, ascending, "full"
  // last when there is such data.
  virtual void GetLocalMonths(int32_t count, std::vector<std::string>& months) = 0;
  // Packs the months' local data ahead of an upload; false on failure.
  virtual bool MakeDataByBusinessMonth(const std::vector<std::string>& months) = 0;
  virtual void SetProgressCallback(QuillonProgressCallback callback) = 0;
  virtual void BeginCloudTask() = 0;
  virtual void EndCloudTask() = 0;
  virtual void AbortCloudTask() = 0;
  virtual void ParseVersionInfo(const std::vector<std::string>& lines, std::vector<QuillonVersion>& out) = 0;
  // Entries of that year (and "full" for the current year) whose local data
  // changed since it last agreed with the cloud.
  virtual void GetModifiedMonths(int32_t year, std::vector<std::string>& months) = 0;
  // One version line per month that agreed with the cloud before.
  virtual void GetLocalVersions(const std::vector<std::string>& months, std::vector<std::string>& lines) = 0;
  // Writes the months back from the cloud in one transaction; 0 on success,
  // otherwise the reason is GetLastError.
  virtual int32_t DownloadDatas(const std::vector<std::string>& months, QuillonConflictCallback callback) = 0;
  // Uploads the months; 0 on success, otherwise the reason is GetLastError.
  virtual int32_t UploadDatas(const std::vector<std::string>& months, QuillonConflictCallback callback) = 0;
  virtual std::string GetLastError() = 0;

  // The company and sub-system this interface belongs to.
  virtual std::string GetNsrsbh() = 0;
  virtual std::string GetAppCode() = 0;
  // Forgets the callbacks handed before (either may be empty).
  virtual void ResetCallback(QuillonProgressCallback progress, QuillonConflictCallback conflict) = 0;
  // Joins this sub-system's cloud data of the company with another's; true on success.
  virtual bool LinkCloudIntf(IQuillonCloudInf* other) = 0;

  // The account: opening (registering an unknown account) or closing the backup.
  virtual bool SetCloudOpen(bool open, const std::string& mobile, const std::string& account,
                            const std::string& password, std::string& msg) = 0;
  virtual bool QueryAccountMobile(const std::string& account, std::string& mobile, std::string& msg) = 0;
  virtual std::string GetBoundMobile() = 0;
  // The account operations answer a JSON result {"Result":0|-1,"ResultMsgStr":...}.
  virtual std::string ChangePassword(const std::string& account, const std::string& oldPassword,
                                     const std::string& newPassword) = 0;
  virtual std::string ChangeMobile(const std::string& account, const std::string& mobile, const std::string& code,
                                   const std::string& password) = 0;
  // A verification code to the account's bound number.
  virtual std::string SendCode() = 0;
  // A verification code to another number: only after the password was verified.
  virtual std::string SendCodeToMobile(const std::string& mobile) = 0;
  virtual std::string ResetPassword(const std::string& account, const std::string& code,
                                    const std::string& newPassword) = 0;

 protected:
  ~IQuillonCloudInf() = default;
};

inline constexpr int32_t kCloudMsgSuccess = 1;
inline constexpr int32_t kCloudMsgNotRegistered = 3;
inline constexpr int32_t kCloudMsgWrongPassword = 4;

struct IQuillonCloudMgt : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{DAD64004-CD26-46C6-AF75-24645C8FB218}");

  // Whether the cloud takes this company (tax number and registration sequence
  // number); false with the reason.
  virtual bool AcceptCompany(const std::string& nsrsbh, const std::string& djxh, std::string& msg) = 0;
  // The backup interface of a sub-system for a company, signed in with account and
  // password. Nil with msg when the sub-system has none; with an interface, msg is
  // the sign-in's failure ("" when it succeeded).
  virtual ComPtr<IQuillonCloudInf> GetCloudIntf(const std::string& appCode, const std::string& nsrsbh,
                                                const std::string& account, const std::string& password,
                                                std::string& msg) = 0;
  // 1 success, 3 not registered, 4 wrong password, 0 anything else.
  virtual int32_t ClassifyMessage(const std::string& msg) = 0;

 protected:
  ~IQuillonCloudMgt() = default;
};

}  // namespace ktrx
