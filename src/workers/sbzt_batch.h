// The declaration-state download from the e-tax bureau's declaration centre: for
// each company with a stored real-name account, sign on, query the declaration
// states of one period and replace the company's rows of QY_SBZTWT (in one
// transaction per company), raising one declaration-state change record per
// state written; for the current period also the company's tax-copy state. The
// batch splits the companies over at most four workers of the application
// manager's thread list and reports each company's result to an in-process sink.
//
// The bureau's base address is WEBHOST/WSBSDT_Url. Its calls:
//   POST <base>/sbzx-web/api/sb/jgcx/sbqkcx?DZSWJ_TGC=<ticket>      state query
//        {"sssqq","sssqz","sbrqQ","sbrqZ","sbzlDm":"","zsxmDm":""}
//        -> {"success":"true","message","value":[{"sbzlDm","sbztDm","sbztms","sbrq"}]}
//   POST <base>/sbzx-web/api/base/ybnsrCbjy?DZSWJ_TGC=<ticket>      tax-copy check
//   POST <base>/sbzx-web/api/base/xgmCbjy?DZSWJ_TGC=<ticket>        (small-scale)
//        {"nsrsbh":"<n>","sssq":"YYYYMM"}
//        -> {"success":"true","message":"","value":"Y"} (any other value: not copied)
//        or {"success":"false","message":"<reason>"}
//   POST <base>/sbzx-web/api/base/hdxxcx?DZSWJ_TGC=<ticket>         approved items
//        {"nsrsbh":"<n>","sssq":"YYYYMM"}
//        -> {"success":"true","message":"","value":"<approved-items XML>"}
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ktrx {

// The results of a batch, appended by several workers.
class TThreadSafeData {
 public:
  // Parses a JSON object text and appends it; false when it is no object.
  bool AddText(const std::string& json);
  void AddObject(const nlohmann::ordered_json& object);
  std::string AsJson();
  int Count();

 private:
  std::mutex mu_;
  nlohmann::ordered_json items_ = nlohmann::ordered_json::array();
};

// One company's stored account.
struct SbztAccount {
  std::string sh, zh, mm;
};

// Receives each company's result {sh, qymc, sfcg, error} as it is known, with the
// number of companies done and their total; calls are one at a time, on the
// batch's workers.
using SbztProgressSink = std::function<void(const nlohmann::ordered_json& result, int done, int total)>;

class TGetSbztInfo {
 public:
  // WEBHOST/WSBSDT_Url without a trailing "/".
  static std::string GetWsbsdtUrl();
  // The stored real-name accounts (QY_SMRZXX) of the companies of the context's
  // list, in list order; false with "加载实名认证数据失败。".
  static bool LoadAccounts(std::vector<SbztAccount>& accounts, std::string& error);
  // How many companies each worker takes: n below four gives n workers of one;
  // otherwise four, the first n mod 4 of them one more.
  static std::vector<int> SplitCounts(int n);

  // The batch over every company with a stored account; returns when every
  // worker has ended (or the manager's shut-down stopped them). resultJson is the
  // array of company results. False with error when it could not start, or when
  // it was stopped before the end.
  static bool StartBatch(const std::string& sbssq, const SbztProgressSink& sink, std::string& resultJson,
                         std::string& error);
  // The calls below reach the bureau at base, or at GetWsbsdtUrl() when base is
  // empty (a batch reads the address once).
  //
  // One company: sign-on, state query and, for the current period, the tax-copy
  // state. False with error.
  static bool SyncCompanySbzt(const std::string& sh, const std::string& zh, const std::string& mm,
                              const std::string& sbssq, std::string& error, const std::string& base = {});
  // The state query and its writes for a signed-on company.
  static bool QuerySbqk(const std::string& sh, const std::string& sbssq, const std::string& tgc,
                        std::string& error, const std::string& base = {});
  static bool LoginTgc(const std::string& sh, const std::string& zh, const std::string& mm, std::string& tgc,
                       std::string& error, const std::string& base = {});
  // The tax-copy check of a company of kind "YB" or "XGM"; state gets the
  // bureau's value ("Y": copied).
  static bool CheckCbzt(const std::string& tgc, const std::string& sh, const std::string& sbssq,
                        const std::string& kind, std::string& state, std::string& error,
                        const std::string& base = {});
  // "YB" or "XGM" for a company (its approved items, else its kind); empty when
  // it cannot be told.
  static std::string CompanyKind(const std::string& sh, const std::string& sbssq);
  // The tax-copy state of a signed-on company for a period, checked when its
  // record asks for it and saved; a new record joins the context's list after a
  // successful save.
  static bool RefreshCbzt(const std::string& sh, const std::string& sbssq, const std::string& tgc,
                          std::string& error, const std::string& base = {});

  // The approved items of a company and period from the bureau (signed on with
  // its stored account), written to file; false with error.
  static bool DownloadHdxxFile(const std::string& sh, const std::string& sbssq, const std::string& file,
                               std::string& error);

  // The local kind code of a bureau kind code, and the local state of a bureau
  // state code (false when it has none).
  static std::string LocalKind(const std::string& bureauKind);
  static bool LocalState(const std::string& sbztDm, std::string& code, std::string& text);
};

}  // namespace ktrx
