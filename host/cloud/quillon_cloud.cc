#include "host/cloud/quillon_cloud.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "host/cloud/cloud_data.h"
#include "host/host.h"
#include "ktrx/quillon_cloud.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/strings.h"

namespace ktrx::host {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotSignedIn = "未登录云账号";
constexpr const char* kBadMobile = "手机号格式错误";
constexpr int kPbkdf2Rounds = 20000;

void Log(const std::string& text) { WriteHostLogLine("INFO", "cloud", text); }

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
int CurrentYear() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

bool ValidAccount(const std::string& s) {
  return !s.empty() && s.size() <= 64 && s != "." && s != ".." &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@'; });
}
bool ValidEntry(const std::string& e) {
  return e == "full" || ((e.size() == 4 || e.size() == 6) &&
                         std::all_of(e.begin(), e.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }));
}

std::string PasswordHash(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), kPbkdf2Rounds,
                    EVP_sha256(), sizeof out, out);
  return HexLower(std::string(reinterpret_cast<char*>(out), sizeof out));
}
std::string NewPasswordRecord(const std::string& password) {
  std::string salt = HexLower(RandomBytes(16));
  return salt + "$" + PasswordHash(password, salt);
}

// Verified (record, password) pairs, so that one request's several sign-ins do not
// each pay for the key derivation.
std::mutex g_verified_mu;
std::set<std::string>& Verified() {
  static std::set<std::string> s;
  return s;
}
bool PasswordMatches(const std::string& record, const std::string& password) {
  size_t dollar = record.find('$');
  if (dollar == std::string::npos || password.empty()) return false;
  std::string key = record + "\n" + HexLower(Sha256(password));
  {
    std::lock_guard lock(g_verified_mu);
    if (Verified().count(key)) return true;
  }
  if (PasswordHash(password, record.substr(0, dollar)) != record.substr(dollar + 1)) return false;
  std::lock_guard lock(g_verified_mu);
  Verified().insert(key);
  return true;
}

std::string Result(bool ok, const std::string& msg = {}) {
  nlohmann::json j = {{"Result", ok ? 0 : -1}, {"ResultMsgStr", ok ? std::string() : msg}};
  return j.dump();
}

// The store folder ("" with the reason when it is not usable).
std::string StoreFolder(std::string& error) {
  std::string store = HostEnv::Get().Setting("Cloud", "Store");
  if (store.empty() || store[0] != '/') {
    error = "云服务连接失败：网络未配置云存储";
    return {};
  }
  fs::path p = fs::weakly_canonical(store);
  fs::path root = fs::weakly_canonical(HostEnv::Get().root());
  auto rel = p.lexically_relative(root);
  if (!rel.empty() && *rel.begin() != "..") {
    error = "云服务连接失败：网络存储不能位于机构目录中";
    return {};
  }
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) {
    error = "云服务连接失败：网络存储不可用（" + ec.message() + "）";
    return {};
  }
  return p.string() + "/";
}

std::string AccountFolder(const std::string& store, const std::string& nsrsbh, const std::string& account) {
  return store + nsrsbh + "/" + account + "/";
}

class TQuillonCloudInf : public Implements<ComObject, IQuillonCloudInf> {
 public:
  TQuillonCloudInf(std::string store, std::string code, std::string nsrsbh, std::string account, bool signedIn)
      : store_(std::move(store)), code_(std::move(code)), nsrsbh_(std::move(nsrsbh)), account_(std::move(account)),
        signed_in_(signedIn) {}

  bool IsCloudOpened() override {
    IniFile ini = AccountIni(account_);
    return ini.HasKey("Account", "Password") && ini.Read("Account", "Opened", "0") == "1";
  }

  void GetServerVersions(const std::vector<std::string>& months, std::vector<std::string>& a,
                         std::vector<std::string>& b) override {
    a.clear();
    b.clear();
    if (!signed_in_) return;
    std::map<std::string, SyncState> sync = LocalSync();
    for (const std::string& m : months) {
      std::string line;
      if (!ValidEntry(m) || !ReadArchiveVersion(DataFile(m), line)) continue;
      a.push_back(line);
      if (!sync.count(m)) b.push_back(m);
    }
  }

  void SetConflictOptions(const std::vector<std::string>& overwrite, const std::vector<std::string>& keep) override {
    overwrite_.assign(overwrite.begin(), overwrite.end());
    keep_.assign(keep.begin(), keep.end());
  }

  void GetLocalMonths(int32_t count, std::vector<std::string>& months) override {
    months.clear();
    try {
      CompanyData data(DbFile(), false);
      int from = CurrentYear() - std::max(1, (count + 11) / 12) + 1;
      std::vector<std::string> all = data.Entries();
      bool full = false;
      for (const std::string& e : all) {
        if (e == "full") full = true;
        else if (std::stoi(e.substr(0, 4)) >= from) months.push_back(e);
      }
      std::sort(months.begin(), months.end());
      if (full) months.push_back("full");
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  bool MakeDataByBusinessMonth(const std::vector<std::string>& months) override {
    try {
      CompanyData data(DbFile(), false);
      std::vector<std::string> valid;
      std::copy_if(months.begin(), months.end(), std::back_inserter(valid), ValidEntry);
      for (auto& [m, p] : data.PackMany(valid, [](const std::string&) { return std::string(); })) staged_[m] = std::move(p);
      return true;
    } catch (const std::exception& e) {
      error_ = e.what();
      return false;
    }
  }

  void SetProgressCallback(QuillonProgressCallback callback) override { progress_ = callback; }
  void BeginCloudTask() override {
    in_task_ = true;
    Log("[" + code_ + "]" + nsrsbh_ + " BeginCloudTask");
  }
  void EndCloudTask() override {
    in_task_ = false;
    staged_.clear();
    Log("[" + code_ + "]" + nsrsbh_ + " EndCloudTask");
  }
  void AbortCloudTask() override {
    in_task_ = false;
    staged_.clear();
    Log("[" + code_ + "]" + nsrsbh_ + " AbortCloudTask");
  }

  void ParseVersionInfo(const std::vector<std::string>& lines, std::vector<QuillonVersion>& out) override {
    out.clear();
    for (const std::string& line : lines) {
      size_t a = line.find('|');
      if (a == std::string::npos) continue;
      size_t b = line.find('|', a + 1);
      QuillonVersion v;
      v.month = line.substr(0, a);
      try {
        v.version = std::stoi(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
      } catch (const std::exception&) {
        continue;
      }
      if (b != std::string::npos) v.time = line.substr(b + 1);
      out.push_back(v);
    }
  }

  void GetModifiedMonths(int32_t year, std::vector<std::string>& months) override {
    months.clear();
    try {
      // The two years a backup asks about come from one reading of the data.
      if (!digests_known_) {
        CompanyData data(DbFile(), false);
        if (!data.exists()) return;
        modified_sync_ = data.Sync();
        digests_ = data.Digests();
        digests_known_ = true;
      }
      const std::map<std::string, SyncState>& sync = modified_sync_;
      std::string y = std::to_string(year);
      for (const auto& [e, digest] : digests_) {
        bool ofYear = e == "full" ? year == CurrentYear() : e.substr(0, 4) == y;
        if (!ofYear) continue;
        auto it = sync.find(e);
        if (it == sync.end() || it->second.digest != digest) months.push_back(e);
      }
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  void GetLocalVersions(const std::vector<std::string>& months, std::vector<std::string>& lines) override {
    lines.clear();
    std::map<std::string, SyncState> sync = LocalSync();
    for (const std::string& m : months) {
      auto it = sync.find(m);
      if (it != sync.end()) lines.push_back(m + "|" + std::to_string(it->second.version) + "|");
    }
  }

  int32_t DownloadDatas(const std::vector<std::string>& months, QuillonConflictCallback callback) override {
    error_.clear();
    digests_known_ = false;
    if (!signed_in_) return Fail(kNotSignedIn);
    try {
      CompanyData data(DbFile(), true);
      std::map<std::string, SyncState> sync = data.Sync();
      std::map<std::string, std::string> digests = data.Digests();
      std::vector<CompanyData::Restore> items;
      std::vector<std::string> conflicts;
      for (const std::string& m : Unique(months)) {
        std::string line;
        if (!ValidEntry(m) || !ReadArchiveVersion(DataFile(m), line)) continue;
        int32_t server = VersionOf(line);
        auto it = sync.find(m);
        std::string digest = digests.count(m) ? digests[m] : std::string();
        bool changedHere = it == sync.end() ? !digest.empty() : it->second.digest != digest;
        int32_t local = it == sync.end() ? 0 : it->second.version;
        if (changedHere && server != local) conflicts.push_back(m);
        CompanyData::Restore r;
        r.entry = m;
        r.archive = ReadFile(DataFile(m));
        r.state.version = server;
        items.push_back(std::move(r));
      }
      std::set<std::string> skip = Resolve(conflicts, callback, "恢复");
      std::erase_if(items, [&](const CompanyData::Restore& r) { return skip.count(r.entry) > 0; });
      int pause = std::stoi(HostEnv::Get().Setting("Cloud", "RestoreDelayMs", "0"));
      data.RestoreAll(
          items, [&](size_t done) { Progress("恢复数据", static_cast<int32_t>(items.size()), static_cast<int32_t>(done)); },
          pause);
      Log("[" + code_ + "]" + nsrsbh_ + " DownloadDatas " + std::to_string(items.size()));
      return 0;
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }

  int32_t UploadDatas(const std::vector<std::string>& months, QuillonConflictCallback callback) override {
    error_.clear();
    digests_known_ = false;
    if (!signed_in_) return Fail(kNotSignedIn);
    try {
      int32_t forced = std::stoi(HostEnv::Get().Setting("Cloud", "UploadResult", "0"));
      if (forced != 0) {
        Fail("云端上传失败（" + std::to_string(forced) + "）");
        return forced;
      }
      CompanyData data(DbFile(), false);
      std::map<std::string, SyncState> sync = data.Sync();
      std::map<std::string, std::string> digests;
      std::vector<std::string> list, conflicts;
      std::map<std::string, int32_t> serverVersions;
      for (const std::string& m : Unique(months)) {
        if (!ValidEntry(m)) continue;
        std::string line, digest;
        int32_t server = ReadArchiveVersion(DataFile(m), line) ? VersionOf(line) : 0;
        serverVersions[m] = server;
        auto it = sync.find(m);
        int32_t local = it == sync.end() ? 0 : it->second.version;
        // A newer archive that holds this database's rows as they are is no conflict.
        if (server > local) {
          if (digests.empty()) digests = data.Digests();
          if (!ReadArchiveEntry(DataFile(m), "DIGEST", digest) || digest != digests[m]) conflicts.push_back(m);
        }
        list.push_back(m);
      }
      std::set<std::string> skip = Resolve(conflicts, callback, "备份");
      std::erase_if(list, [&](const std::string& m) { return skip.count(m) > 0; });
      fs::create_directories(Folder() + code_);
      size_t done = 0;
      // The sync states are committed together after the archives are written: an
      // archive whose state was lost holds this database's rows (its digest shows
      // it), so it is no conflict next time.
      // The rows are read inside the write transaction, so none changes between
      // packing them and recording their digest.
      data.Begin();
      try {
        std::string now = NowText();
        std::map<std::string, PackedEntry> packed = data.PackMany(
            list, [&](const std::string& m) { return m + "|" + std::to_string(serverVersions[m] + 1) + "|" + now; });
        for (const std::string& m : list) {
          const PackedEntry& p = packed[m];
          WriteFileAtomic(DataFile(m), p.archive);
          data.SetSync(m, SyncState{serverVersions[m] + 1, p.digest});
          Progress("上传数据", static_cast<int32_t>(list.size()), static_cast<int32_t>(++done));
        }
        data.Commit();
      } catch (...) {
        data.Rollback();
        throw;
      }
      staged_.clear();
      Log("[" + code_ + "]" + nsrsbh_ + " UploadDatas " + std::to_string(list.size()));
      return 0;
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }

  std::string GetLastError() override { return error_; }
  std::string GetNsrsbh() override { return nsrsbh_; }
  std::string GetAppCode() override { return code_; }
  void ResetCallback(QuillonProgressCallback progress, QuillonConflictCallback) override { progress_ = progress; }

  bool LinkCloudIntf(IQuillonCloudInf* other) override {
    if (!other || other->GetNsrsbh() != nsrsbh_) return false;
    Log("[" + code_ + "]" + nsrsbh_ + " linked with [" + other->GetAppCode() + "]");
    return true;
  }

  bool SetCloudOpen(bool open, const std::string& mobile, const std::string& account, const std::string& password,
                    std::string& msg) override {
    msg.clear();
    if (!ValidAccount(account)) return Refuse(msg, "云账号格式错误");
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account);
    if (!ini.HasKey("Account", "Password")) {
      if (!open) return Refuse(msg, "云账号[" + account + "]未注册");
      if (mobile.empty()) return Refuse(msg, "手机号不能为空");
      if (password.empty()) return Refuse(msg, "密码不能为空");
      ini.Write("Account", "Password", NewPasswordRecord(password));
      if (!ini.Write("Account", "Mobile", mobile)) return Refuse(msg, kBadMobile);
    } else if (!PasswordMatches(ini.Read("Account", "Password"), password)) {
      return Refuse(msg, "云账号密码错误");
    }
    ini.Write("Account", "Opened", open ? "1" : "0");
    if (!SaveAccount(account, ini)) return Refuse(msg, "云端保存账号失败");
    if (account == account_) signed_in_ = true;
    Log("[" + code_ + "]" + nsrsbh_ + (open ? " opened " : " closed ") + account);
    return true;
  }

  bool QueryAccountMobile(const std::string& account, std::string& mobile, std::string& msg) override {
    msg.clear();
    mobile.clear();
    if (!ValidAccount(account)) return Refuse(msg, "云账号格式错误");
    IniFile ini = AccountIni(account);
    if (!ini.HasKey("Account", "Password")) return Refuse(msg, "云账号[" + account + "]未注册");
    mobile = ini.Read("Account", "Mobile");
    return true;
  }

  std::string GetBoundMobile() override { return AccountIni(account_).Read("Account", "Mobile"); }

  std::string ChangePassword(const std::string& account, const std::string& oldPassword,
                             const std::string& newPassword) override {
    if (!ValidAccount(account)) return Result(false, "云账号格式错误");
    if (newPassword.empty()) return Result(false, "新密码不能为空");
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account);
    if (!ini.HasKey("Account", "Password")) return Result(false, "[云端]云账号[" + account + "]未注册");
    if (!PasswordMatches(ini.Read("Account", "Password"), oldPassword)) return Result(false, "[云端]原密码错误");
    ini.Write("Account", "Password", NewPasswordRecord(newPassword));
    return SaveAccount(account, ini) ? Result(true) : Result(false, "云端保存账号失败");
  }

  std::string ChangeMobile(const std::string& account, const std::string& mobile, const std::string& code,
                           const std::string& password) override {
    if (!ValidAccount(account)) return Result(false, "云账号格式错误");
    if (mobile.empty()) return Result(false, "手机号不能为空");
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account);
    if (!ini.HasKey("Account", "Password")) return Result(false, "云账号[" + account + "]未注册");
    if (!PasswordMatches(ini.Read("Account", "Password"), password)) return Result(false, "云账号密码错误");
    if (code.empty() || ini.Read("Account", "Code") != code || ini.Read("Account", "CodeMobile") != mobile)
      return Result(false, "[云端]验证码错误");
    if (!ini.Write("Account", "Mobile", mobile)) return Result(false, kBadMobile);
    ini.EraseKey("Account", "Code");
    ini.EraseKey("Account", "CodeMobile");
    return SaveAccount(account, ini) ? Result(true) : Result(false, "云端保存账号失败");
  }

  std::string SendCode() override {
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account_);
    if (!ini.HasKey("Account", "Password")) return Result(false, "云账号[" + account_ + "]未注册");
    std::string mobile = ini.Read("Account", "Mobile");
    if (mobile.empty()) return Result(false, "云账号未绑定手机号");
    return Send(ini, mobile);
  }

  std::string SendCodeToMobile(const std::string& mobile) override {
    if (!signed_in_) return Result(false, "请先验证云账号密码");
    if (mobile.empty()) return Result(false, "手机号不能为空");
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account_);
    if (!ini.HasKey("Account", "Password")) return Result(false, "云账号[" + account_ + "]未注册");
    return Send(ini, mobile);
  }

  std::string ResetPassword(const std::string& account, const std::string& code,
                            const std::string& newPassword) override {
    if (!ValidAccount(account)) return Result(false, "云账号格式错误");
    if (newPassword.empty()) return Result(false, "新密码不能为空");
    std::lock_guard lock(AccountMutex());
    IniFile ini = AccountIni(account);
    if (!ini.HasKey("Account", "Password")) return Result(false, "云账号[" + account + "]未注册");
    if (code.empty() || ini.Read("Account", "Code") != code ||
        ini.Read("Account", "CodeMobile") != ini.Read("Account", "Mobile"))
      return Result(false, "[云端]验证码错误");
    ini.Write("Account", "Password", NewPasswordRecord(newPassword));
    ini.EraseKey("Account", "Code");
    ini.EraseKey("Account", "CodeMobile");
    return SaveAccount(account, ini) ? Result(true) : Result(false, "云端保存账号失败");
  }

 private:
  static std::mutex& AccountMutex() {
    static std::mutex mu;
    return mu;
  }
  std::string Folder() const { return AccountFolder(store_, nsrsbh_, account_); }
  std::string DataFile(const std::string& entry) const { return Folder() + code_ + "/" + entry + ".zip"; }
  std::string DbFile() const { return SubAppCompanyDatabase(code_, nsrsbh_); }
  IniFile AccountIni(const std::string& account) const {
    return IniFile::Load(AccountFolder(store_, nsrsbh_, account) + "account.ini");
  }
  bool SaveAccount(const std::string& account, const IniFile& ini) const {
    std::error_code ec;
    fs::create_directories(AccountFolder(store_, nsrsbh_, account), ec);
    return ini.Save(AccountFolder(store_, nsrsbh_, account) + "account.ini");
  }
  std::map<std::string, SyncState> LocalSync() {
    try {
      CompanyData data(DbFile(), false);
      return data.Sync();
    } catch (const std::exception& e) {
      error_ = e.what();
      return {};
    }
  }
  std::string Send(IniFile& ini, const std::string& mobile) {
    std::string bytes = RandomBytes(4);
    uint32_t n = 0;
    for (unsigned char c : bytes) n = n * 256 + c;
    char code[8];
    std::snprintf(code, sizeof code, "%06u", n % 1000000u);
    IniFile codes = IniFile::Load(store_ + "SmsCodes.ini");
    if (!codes.Write("Codes", mobile, code)) return Result(false, kBadMobile);
    ini.Write("Account", "Code", code);
    ini.Write("Account", "CodeMobile", mobile);
    if (!SaveAccount(account_, ini)) return Result(false, "云端保存账号失败");
    if (!codes.Save(store_ + "SmsCodes.ini")) return Result(false, "验证码发送失败");
    return Result(true);
  }
  static bool Refuse(std::string& msg, const std::string& text) {
    msg = text;
    return false;
  }
  int32_t Fail(const std::string& text) {
    error_ = text;
    Log("[" + code_ + "]" + nsrsbh_ + " " + text);
    return -1;
  }
  static int32_t VersionOf(const std::string& line) {
    size_t a = line.find('|');
    try {
      return a == std::string::npos ? 0 : std::stoi(line.substr(a + 1));
    } catch (const std::exception&) {
      return 0;
    }
  }
  static std::vector<std::string> Unique(const std::vector<std::string>& months) {
    std::vector<std::string> out;
    for (const std::string& m : months)
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFileAtomic(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      if (!out) throw std::runtime_error("云端写入失败：" + path);
    }
    fs::rename(tmp, path);
  }
  // Which conflict months are left out: all when refused, else those the options
  // do not name for overwriting.
  std::set<std::string> Resolve(const std::vector<std::string>& conflicts, QuillonConflictCallback callback,
                                const char* what) {
    std::set<std::string> skip;
    if (conflicts.empty()) return skip;
    bool refused = false;
    if (callback.proc) callback.proc(callback.self, code_, conflicts, refused);
    for (const std::string& m : conflicts)
      if (refused || std::find(overwrite_.begin(), overwrite_.end(), m) == overwrite_.end()) skip.insert(m);
    Log("[" + code_ + "]" + nsrsbh_ + " " + what + "冲突月份 " + std::to_string(conflicts.size()) + "，保留 " +
        std::to_string(skip.size()));
    return skip;
  }
  void Progress(const std::string& hint, int32_t max, int32_t pos) {
    if (progress_.proc) progress_.proc(progress_.self, hint, max, pos);
  }

  std::string store_, code_, nsrsbh_, account_;
  bool signed_in_ = false;
  bool in_task_ = false;
  std::vector<std::string> overwrite_, keep_;
  std::map<std::string, PackedEntry> staged_;
  // GetModifiedMonths's reading of the data, until the next transfer.
  bool digests_known_ = false;
  std::map<std::string, std::string> digests_;
  std::map<std::string, SyncState> modified_sync_;
  QuillonProgressCallback progress_;
  std::string error_;
};

class TQuillonCloudMgt : public Implements<ComObject, IQuillonCloudMgt> {
 public:
  bool AcceptCompany(const std::string& nsrsbh, const std::string& djxh, std::string& msg) override {
    msg.clear();
    if (!IsValidTaxNumber(nsrsbh)) {
      msg = "税号格式错误";
      return false;
    }
    if (djxh.empty()) {
      msg = "企业登记序号不存在";
      return false;
    }
    return true;
  }

  ComPtr<IQuillonCloudInf> GetCloudIntf(const std::string& appCode, const std::string& nsrsbh,
                                        const std::string& account, const std::string& password,
                                        std::string& msg) override {
    msg.clear();
    std::string store = StoreFolder(msg);
    if (store.empty()) return nullptr;
    if (!IsValidTaxNumber(nsrsbh)) {
      msg = "税号格式错误";
      return nullptr;
    }
    std::vector<std::string> codes = HostEnv::Get().SubAppCodes();
    if (std::find(codes.begin(), codes.end(), appCode) == codes.end() || !ValidAccount(account)) {
      msg = "无法获取[" + appCode + "]子系统的云备份接口";
      return nullptr;
    }
    IniFile ini = IniFile::Load(AccountFolder(store, nsrsbh, account) + "account.ini");
    bool signedIn = false;
    if (!ini.HasKey("Account", "Password")) msg = "云账号[" + account + "]未注册";
    else if (!PasswordMatches(ini.Read("Account", "Password"), password)) msg = "云账号密码错误";
    else signedIn = true;
    return MakeComAs<IQuillonCloudInf, TQuillonCloudInf>(store, appCode, nsrsbh, account, signedIn);
  }

  int32_t ClassifyMessage(const std::string& msg) override {
    if (msg.empty() || msg.find("成功") != std::string::npos) return kCloudMsgSuccess;
    if (msg.find("未注册") != std::string::npos) return kCloudMsgNotRegistered;
    if (msg.find("密码错误") != std::string::npos || msg.find("密码或用户名错误") != std::string::npos)
      return kCloudMsgWrongPassword;
    return 0;
  }
};

struct Registration {
  Registration() { RegisterQuillonCloud(); }
} g_registration;

}  // namespace

void RegisterQuillonCloud() {
  RegisterHostService("QuillonCloudMgt.svr", [](const std::string&) -> ComPtr<IInterface> {
    return MakeComAs<IInterface, TQuillonCloudMgt>();
  });
}

}  // namespace ktrx::host
