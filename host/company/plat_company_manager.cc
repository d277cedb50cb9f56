// The host's company manager over the company store of the open agency root.
#include "host/company/plat_company_manager.h"

#include <map>
#include <mutex>

#include "host/company/company_store.h"
#include "host/company/plat_company_add.h"
#include "host/company/plat_agency.h"
#include "ktrx/host/plat_agency.h"
#include "util/param_text.h"
#include "host/host.h"
#include "host/subapp/subapp_company.h"

namespace ktrx::host {
namespace {

// A registration that an add never confirmed was cut off with the host that made
// it: the company was never whole, so none of it stays.
void DropUnfinishedAdds(CompanyStore& store) {
  for (const std::string& nsrsbh : store.Pending()) {
    store.Remove(nsrsbh);
    WriteHostLogLine("INFO", "PlatCompanyManager", "未完成添加的企业[" + nsrsbh + "]已撤销注册。");
  }
}

// The store of the open root, kept open between calls (reopened for another root).
class StoreHandle {
 public:
  // Runs f on the open store with mu_ held from the path check until f returns, so the work inside
  // one f is not interleaved with another caller's. mu_ is not recursive: f must not call With
  // again, directly or through a method that does. The plain auto return type hands the result
  // back by value, never as a reference into the store.
  template <class F>
  auto With(F f) {
    std::lock_guard lock(mu_);
    std::string path = CompanyStore::PathFor(HostEnv::Get().root());
    // A store already open for this path is reused. path_ changes only after the constructor has
    // returned, so an open that throws leaves the old pair in place and the next call tries again.
    if (!store_ || path_ != path) {
      store_ = std::make_unique<CompanyStore>(path);
      path_ = path;
      // Belongs to the opening alone. Run on each call, it would also remove a company that is
      // still waiting between its add and ConfirmCompany.
      DropUnfinishedAdds(*store_);
    }
    return f(*store_);
  }

 private:
  std::mutex mu_;
  std::string path_;
  std::unique_ptr<CompanyStore> store_;
};

// The handle is deliberately never deleted, so code that runs while the process's static objects
// are destroyed can still reach it.
StoreHandle& Store() {
  static StoreHandle* handle = new StoreHandle;
  return *handle;
}

// Holds no state of its own: each call goes to the shared store, so a source obtained earlier
// reads whichever root is open at the time of the call.
class TPlatCompanySource : public Implements<ComObject, IPlatCompanySource> {
 public:
  bool Refresh() override {
    try {
      // The count itself is dropped. Reading it makes With open the store, and a failure to open
      // or read becomes false.
      Store().With([](CompanyStore& s) { return s.Count(); });
      return true;
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      return false;
    }
  }

  bool GetCompanyList(const std::string& nsrsbh, const std::string& filter, TPlatCompanyBaseInfoList& list) override {
    try {
      // The rows are read in full before list is touched, so a store that throws leaves the
      // caller's list as it was.
      TPlatCompanyBaseInfoList rows = Store().With([&](CompanyStore& s) { return s.BaseRecords(nsrsbh, filter); });
      // Rows are added to what the list already holds, without looking for duplicates: a list of 2
      // that gets 3 rows ends with 5. A caller wanting only the new rows passes an empty list.
      if (list.empty())
        list = std::move(rows);
      else
        list.insert(list.end(), rows.begin(), rows.end());
      return true;
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      return false;
    }
  }
};

// Keeps what lasts only as long as the manager (current company, handler, saved points, staged
// records) and sends the rest to the shared store. Lock order matters: DeleteCompany takes mu_
// while inside With, so a method must not enter With while it holds mu_.
class TPlatCompanyManager : public Implements<ComObject, IPlatCompanyManager, IPlatAgencyManager> {
 public:
  bool GetAgentInfo(std::map<std::string, std::string>& fields) override {
    return Guarded(false, [&] { return Store().With([&](CompanyStore& s) { return ReadAgentInfo(s, fields); }); });
  }
  int32_t RegisterOPInfo(const std::string& json, std::string& error) override { return CheckOPInfo(json, error); }
  int32_t ModifyAgentInfo(const std::string& json, std::string& error) override {
    return Guarded(-1, [&] { return Store().With([&](CompanyStore& s) { return WriteAgentInfo(s, json, error); }); },
                   &error);
  }
  bool GetBsyInfo(std::map<std::string, std::string>& fields) override {
    return Guarded(false, [&] { return Store().With([&](CompanyStore& s) { return ReadBsyInfo(s, fields); }); });
  }
  int32_t VerifyMobile(const std::string& account, const std::string& mobile, const std::string& code,
                       std::string& error) override {
    return CheckMobileCode(account, mobile, code, error);
  }
  int32_t ModifyBsyInfo(const std::map<std::string, std::string>& fields, std::string& error) override {
    return Guarded(-1, [&] { return Store().With([&](CompanyStore& s) { return WriteBsyInfo(s, fields, error); }); },
                   &error);
  }

  void SetSwitchHandler(ICompanySwitchHandler* handler) override {
    std::lock_guard lock(mu_);
    handler_ = handler;
  }

  // Returns a counted pointer taken under the lock, so a handler replaced during a switch stays
  // alive until that switch is done with it.
  ComPtr<ICompanySwitchHandler> Handler() {
    std::lock_guard lock(mu_);
    return handler_;
  }

  ComPtr<IPlatCompanySource> GetCompanySource() override { return MakeComAs<IPlatCompanySource, TPlatCompanySource>(); }

  std::string GetCurrentCompany() override {
    std::lock_guard lock(mu_);
    return current_;
  }

  // Switches in the order check, BeforeSwitchCompany, set current, AfterSwitchCompany. Without a
  // handler only the check and the set remain. params goes to the handler and also carries the
  // failure text back. The handler is called without mu_, so it may ask for the current company,
  // but it must not start another switch on the same thread, because switch_mu_ is held
  // throughout.
  int32_t SwitchCompany(const std::string& nsrsbh, std::string& params) override {
    std::lock_guard switching(switch_mu_);
    try {
      // An empty number means no company: it skips the lookup and is passed on to the handler like
      // any other.
      if (!nsrsbh.empty()) {
        StoredCompany c;
        if (!Store().With([&](CompanyStore& s) { return s.Get(nsrsbh, c); })) {
          WriteParamText(params, "ResultMsgStr", "企业[" + nsrsbh + "]不存在！");
          return -1;
        }
      }
      std::string previous = GetCurrentCompany();
      ComPtr<ICompanySwitchHandler> handler = Handler();
      // One number covers the whole switch, including the way back after a failure, so the handler
      // sees the same seq in both directions.
      intptr_t seq = ++seq_;
      // A refusal here needs no undoing, because current_ has not changed yet.
      if (handler && handler->BeforeSwitchCompany(nsrsbh, params, true, seq) != 0) {
        EnsureMessage(params, "切换前处理失败。");
        return -1;
      }
      SetCurrent(nsrsbh);
      if (handler && handler->AfterSwitchCompany(nsrsbh, params, true, seq) != 0) {
        EnsureMessage(params, "切换后处理失败。");
        // The failed company does not stay current: the handler is brought back to
        // the previous one as well.
        SetCurrent(previous);
        // The way back writes its messages into a separate string, so params keeps the reason for
        // the first failure. Example: going from A to B with a failing After call, the handler
        // sees Before(B), After(B), Before(A) and, if that gives 0, After(A); the method still
        // returns -1.
        std::string back;
        if (handler->BeforeSwitchCompany(previous, back, true, seq) == 0)
          handler->AfterSwitchCompany(previous, back, true, seq);
        return -1;
      }
      return 0;
    } catch (const std::exception& e) {
      WriteParamText(params, "ResultMsgStr", e.what());
      return -1;
    }
  }

  int32_t SwitchCompanyContext(const std::string& nsrsbh, std::string& result) override {
    result.clear();
    return SwitchCompany(nsrsbh, result);
  }

  // Names points by a counter that only rises, so a name is not given out twice by one manager:
  // the first is CompanyPoint1, the second CompanyPoint2, even if the first was restored in
  // between. What point held on entry is overwritten.
  int32_t SaveCompanyPoint(std::string& point, std::string& current) override {
    std::lock_guard lock(mu_);
    point = "CompanyPoint" + std::to_string(++point_seq_);
    current = current_;
    points_[point] = current_;
    order_.push_back(point);
    return 0;
  }

  // An empty point restores the latest saved one (a page hands back none).
  int32_t RestoreCompanyPoint(std::string& point) override {
    std::string saved;
    {
      std::lock_guard lock(mu_);
      // Writes the chosen name back to the caller. With points 1 and 2 saved, an empty point picks
      // 2 and the next empty one picks 1. With nothing saved the name stays empty, is not found
      // and gives -1.
      if (point.empty() && !order_.empty()) point = order_.back();
      auto it = points_.find(point);
      if (it == points_.end()) return -1;
      saved = it->second;
      // A point can be used once. It leaves both points_ and order_, which must hold the same
      // names, or an empty point could later pick a name that is gone. It is used up even if the
      // switch below fails.
      points_.erase(it);
      std::erase(order_, point);
      // Already on the saved company: the handler is not called.
      if (saved == current_) return 0;
    }
    // mu_ had to be released before this, because SwitchCompany locks it again. The message in
    // params is not passed on; the caller gets only the code.
    std::string params;
    return SwitchCompany(saved, params);
  }

  int32_t FreeSubAppCompany(const std::string& nsrsbh, const std::string& appCode, std::string& result) override {
    result.clear();
    if (!IsCompanyInSubApp(nsrsbh, appCode)) {
      WriteParamText(result, "ResultMsgStr", "企业[" + nsrsbh + "]未在[" + appCode + "]子系统中注册！");
      return -1;
    }
    return 0;
  }

  int32_t GetCompanyBaseInfo(const std::string& nsrsbh, TPlatCompanyBaseInfo& record) override {
    return Fill(nsrsbh, [&](const StoredCompany& c) { record = BuildBaseRecord(c); });
  }
  int32_t GetCompanyGSInfo(const std::string& nsrsbh, TPlatCompanyGSInfo& record) override {
    return Fill(nsrsbh, [&](const StoredCompany& c) { record = BuildGSRecord(c); });
  }
  int32_t GetCompanyDSInfo(const std::string& nsrsbh, TPlatCompanyDSInfo& record) override {
    return Fill(nsrsbh, [&](const StoredCompany& c) { record = BuildDSRecord(c); });
  }

  // Compares codes exactly, including case. An empty tax number gives false, and so does a store
  // that cannot be read, since GetCompanySubApps turns both into an empty list.
  bool IsCompanyInSubApp(const std::string& nsrsbh, const std::string& appCode) override {
    for (const std::string& code : GetCompanySubApps(nsrsbh))
      if (code == appCode) return true;
    return false;
  }

  std::vector<std::string> GetCompanySubApps(const std::string& nsrsbh) override {
    try {
      if (nsrsbh.empty()) return std::vector<std::string>();
      return Store().With([&](CompanyStore& s) { return s.SubApps(nsrsbh); });
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      return {};
    }
  }

  std::vector<std::string> GetSubAppCompanies(const std::string& appCode) override {
    try {
      return Store().With([&](CompanyStore& s) { return s.CompaniesOf(appCode); });
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      return {};
    }
  }

  int32_t InitCompanyInSubApp(const std::string& appCode, const std::string& nsrsbh, std::string& params) override {
    if (!IsCompanyInSubApp(nsrsbh, appCode)) {
      WriteParamText(params, "ResultMsgStr", "企业[" + nsrsbh + "]未在[" + appCode + "]子系统中注册！");
      return -1;
    }
    try {
      // Runs after the membership check has given the store back, so this call does not hold the
      // store's lock.
      return InitSubAppCompany(appCode, nsrsbh, params);
    } catch (const std::exception& e) {
      WriteParamText(params, "ResultMsgStr", e.what());
      return -1;
    }
  }

  // Refusals: an unknown company, another agency, the current company, and the
  // reason host.ini [DeleteCompany] <tax number> gives.
  int32_t DeleteCompany(const std::string& qyid, const std::string& agencyA, const std::string& agencyB,
                        std::string& result) override {
    result.clear();
    try {
      // Checks and removal share one With, so no other call can change the store between them. The
      // lambda returns the refusal text, empty when the company was removed. Its return type is
      // spelled out because the returns mix literals and strings.
      std::string reason = Store().With([&](CompanyStore& s) -> std::string {
        std::string nsrsbh;
        // The loop does not stop at a match: if two briefs carried the same id, the later one
        // would be taken. An empty qyid matches nothing and ends as an unknown company.
        for (const auto& b : s.Briefs())
          if (!qyid.empty() && b[2] == qyid) nsrsbh = b[0];
        if (nsrsbh.empty()) return "企业[" + qyid + "]不存在！";
        std::string agency = s.Agency()["DLJGID"];
        // One matching argument is enough: with a stored agency "7", the pair "" and "7" passes,
        // while "8" and "9" is refused. A store without an agency id refuses every delete, even
        // when both arguments are empty.
        if (agency.empty() || (agencyA != agency && agencyB != agency)) return "企业不属于代理机构[" + agencyA + agencyB + "]！";
        if (nsrsbh == GetCurrentCompany()) return "不能删除当前企业！";
        std::string refused = HostEnv::Get().Setting("DeleteCompany", nsrsbh);
        if (!refused.empty()) return refused;
        s.Remove(nsrsbh);
        return "";
      });
      if (reason.empty()) return 0;
      WriteParamText(result, "ResultMsgStr", reason);
    } catch (const std::exception& e) {
      WriteParamText(result, "ResultMsgStr", e.what());
    }
    return -1;
  }

  void RefreshCompanyList() override { WriteHostLogLine("INFO", "PlatCompanyManager", "刷新企业列表"); }

  int32_t GetCompanyPassword(const std::string& nsrsbh, std::string& password) override {
    return Guarded(-1, [&] { return Store().With([&](CompanyStore& s) { return ReadCompanyPassword(s, nsrsbh, password); }); });
  }
  int32_t SetCompanyPassword(const std::string& nsrsbh, const std::string& password) override {
    return Guarded(-1, [&] { return Store().With([&](CompanyStore& s) { return StoreCompanyPassword(s, nsrsbh, password); }); });
  }
  int32_t ModifyCompany(const std::string& qyid, const std::string& agencyA, const std::string& agencyB,
                        const std::string& nsrsbh, const std::string& qymc, const std::string& password,
                        std::string& swjgdm) override {
    return Guarded(-1, [&] {
      return Store().With([&](CompanyStore& s) {
        return ModifyStoredCompany(s, qyid, agencyA, agencyB, nsrsbh, qymc, password, swjgdm);
      });
    });
  }
  int32_t RegisterCompany(const std::string& nsrsbh, const std::string& params, std::string& result) override {
    return GuardedParams(result, [&] { return Store().With([&](CompanyStore& s) { return CheckRegistration(s, nsrsbh, params, result); }); });
  }
  int32_t AddCompanyWithPassword(const std::string& nsrsbh, const std::string& password, const std::string& qymc,
                                 const std::string& agencyA, const std::string& agencyB, const std::string& params,
                                 bool& created) override {
    // Set before the store is opened, so a failed opening returns -6 with created false.
    created = false;
    return Guarded(-6, [&] {
      return Store().With([&](CompanyStore& s) {
        return AddStoredCompany(s, nsrsbh, password, qymc, agencyA, agencyB, params, created);
      });
    });
  }
  int32_t UnregisterCompany(const std::string& nsrsbh) override {
    return Guarded(-1, [&] {
      return Store().With([&](CompanyStore& s) {
        // Takes back only an add that is still pending. A confirmed company stays untouched, and
        // the answer is 0 in both cases.
        if (s.IsPending(nsrsbh)) s.Remove(nsrsbh);
        return 0;
      });
    });
  }
  int32_t ConfirmCompany(const std::string& nsrsbh) override {
    return Guarded(-1, [&] {
      return Store().With([&](CompanyStore& s) {
        // Clears the mark that DropUnfinishedAdds looks for. Without this call the company would
        // be removed the next time the store is opened.
        s.SetPending(nsrsbh, false);
        return 0;
      });
    });
  }
  // Stages the decoded record in memory and replaces the one staged before. No tax number is given
  // here: the record goes to whichever company CommitCompanyInfo names.
  int32_t WriteBasicInfo(const TPlatCompanyBaseInfo& record) override {
    std::lock_guard lock(mu_);
    staged_base_ = Decoded(record, kCompanyBaseFields);
    return 0;
  }
  int32_t WriteTaxInfo(const TPlatCompanyGSInfo& record) override {
    std::lock_guard lock(mu_);
    staged_gs_ = Decoded(record, kCompanyGSFields);
    return 0;
  }
  int32_t CommitCompanyInfo(const std::string& nsrsbh, std::string& result) override {
    std::map<std::string, std::string> base, gs;
    {
      std::lock_guard lock(mu_);
      // The swap takes the staged records and leaves empty maps behind, so a commit that fails
      // cannot simply be repeated: both records must be written again first. A record that was not
      // staged arrives as an empty map.
      base.swap(staged_base_);
      gs.swap(staged_gs_);
    }
    return GuardedParams(result, [&] { return Store().With([&](CompanyStore& s) { return CommitStoredRecords(s, nsrsbh, base, gs, result); }); });
  }
  int32_t DownloadCompanyBaseInfo(const std::string& nsrsbh, std::string& result) override {
    std::map<std::string, std::string> base, gs;
    // The service is asked before the store is taken: a slow answer holds no lock.
    int32_t rc = GuardedParams(result, [&] { return FetchOnlineBaseInfo(nsrsbh, base, gs, result); });
    // A failed fetch returns its own code and leaves the stored company as it was.
    if (rc != 0) return rc;
    return GuardedParams(result, [&] { return Store().With([&](CompanyStore& s) { return CommitStoredRecords(s, nsrsbh, base, gs, result); }); });
  }

 private:
  // f's result, or failed when the store throws (its text in *error).
  template <class R, class F>
  static R Guarded(R failed, F f, std::string* error = nullptr) {
    try {
      return f();
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      if (error) *error = e.what();
      return failed;
    }
  }

  // f's result, or -1 with result "ResultMsgStr=<what the store threw>".
  template <class F>
  static int32_t GuardedParams(std::string& result, F f) {
    try {
      return f();
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      WriteParamText(result, "ResultMsgStr", e.what());
      return -1;
    }
  }

  // Copies the company out under the store's lock and builds the record after it is released. An
  // unknown company or a store that throws gives -1.
  template <class F>
  int32_t Fill(const std::string& nsrsbh, F fill) {
    try {
      StoredCompany c;
      if (!Store().With([&](CompanyStore& s) { return s.Get(nsrsbh, c); })) return -1;
      fill(c);
      return 0;
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
      return -1;
    }
  }

  template <size_t N, size_t M>
  static std::map<std::string, std::string> Decoded(const FixedRecord<N>& record, const std::array<FixedField, M>& fields) {
    std::map<std::string, std::string> out;
    // Should a name occur twice, the later text wins.
    for (auto& [name, text] : DecodeRecord(record, fields)) out[name] = std::move(text);
    return out;
  }

  static void EnsureMessage(std::string& params, const std::string& text) {
    // A message the handler has already put into params is kept; the general text only fills an
    // empty one.
    if (ReadParamText(params, "ResultMsgStr").empty()) WriteParamText(params, "ResultMsgStr", text);
  }

  void SetCurrent(const std::string& nsrsbh) {
    std::lock_guard lock(mu_);
    current_ = nsrsbh;
  }

  std::mutex switch_mu_;  // one switch at a time
  std::mutex mu_;         // the fields below
  ComPtr<ICompanySwitchHandler> handler_;
  std::string current_;
  // Advanced in SwitchCompany under switch_mu_, not under mu_.
  intptr_t seq_ = 0;
  int point_seq_ = 0;
  std::map<std::string, std::string> points_;
  std::vector<std::string> order_;  // saved points, oldest first
  std::map<std::string, std::string> staged_base_, staged_gs_;  // records until CommitCompanyInfo
};

std::mutex g_mu;
std::string g_root;
ComPtr<TPlatCompanyManager> g_manager;

// Gives each opened root a fresh manager, so current company, handler, points and staged records
// do not carry over. Going from root a to b and back to a makes a third manager, not the first
// again. A pointer kept from before still works on its old state, but its store calls go to the
// root open now.
ComPtr<TPlatCompanyManager> Instance() {
  std::string root = HostEnv::Get().root();
  std::lock_guard lock(g_mu);
  if (!g_manager || g_root != root) {
    g_manager = MakeCom<TPlatCompanyManager>();
    g_root = root;
  }
  return g_manager;
}

struct Registration {
  Registration() {
    // Instance is asked at each request, not once at registration, so the service follows a change
    // of root. The cast picks the interface to hand out, since the class implements two.
    RegisterHostService("PlatCompanyManager.svr", [](const std::string&) -> ComPtr<IInterface> {
      return ComPtr<IInterface>(static_cast<IPlatCompanyManager*>(Instance().get()));
    });
  }
} g_registration;

}  // namespace

ComPtr<IPlatCompanyManager> HostCompanyManager() { return ComPtr<IPlatCompanyManager>(Instance().get()); }
ComPtr<ICompanySwitchHandler> InstalledSwitchHandler() { return Instance()->Handler(); }

}  // namespace ktrx::host
