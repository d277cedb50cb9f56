/*
 * Answers questions about the client companies, deletes a company, checks the company databases
 * for declarations and exchanges text messages with the host's main frame. DoGet goes by its type,
 * info and memo parameters to SearchRows, DisplayListText or DetailsOf, and the result is either a
 * JSON tree or finished text. The display list is the costly one: it is written straight to text
 * and kept in a shared memo, guarded by a mutex, for as long as its inputs stay the same. DoDelete
 * works from the outside in, first the host, then the local database, then the list in memory.
 */
#include "rest/rest_tax_company_info.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>
#include <vector>

#include "app/company_info.h"
#include "app/declare_info.h"
#include "app/info_generation.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/db.h"
#include "ktrx/host/list_service.h"
#include "ktrx/host/main_frame.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "rest/rest_subscribe.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/json_text.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kEmptyCell = "— —";
// The VAT declaration forms, in the order their states are looked up.
const char* const kVatForms[] = {"10101", "10110", "10102", "10103"};

std::string ManagerError(IDataManagerBase* m) {
  std::string msg;
  m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

std::string Remark(IKTRXCompanyInfo* c, int i) { return c->GetValue("remark" + std::to_string(i)); }

// Upper-cases text into buf (its room reused from call to call) and answers it.
const std::string& UpperInto(std::string& buf, std::string_view text) {
  // Only a to z are changed, so the bytes of UTF-8 characters beyond ASCII pass through as they
  // are. The answer refers to buf and holds only until the next call with the same buffer.
  buf.assign(text);
  for (char& c : buf)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return buf;
}

// The company kinds from the VAT declarations of the period, by tax number (upper
// case): "0" general (form 10101), "1" small-scale (form 10102).
class CompanyKinds {
 public:
  // Items of the module's own classes are read through ForEachItem and ReadKey, others through the
  // interface getters; both ways end in note. declares must not be null.
  CompanyKinds(ITaxDeclareInfoList* declares, const std::string& sbssq) {
    std::string key;
    auto note = [&](std::string_view nsrsbh, std::string_view sbssqOf, std::string_view form) {
      if ((form != "10101" && form != "10102") || sbssqOf != sbssq) return;
      std::string& kind = kinds_[UpperInto(key, nsrsbh)];
      // Form 10101 overwrites and 10102 only fills an empty entry, so a company with both forms is
      // "0" whichever is met first.
      if (form == "10101") kind = "0";
      else if (kind.empty()) kind = "1";
    };
    auto visit = [&](ITaxDeclareInfoV2* d) {
      if (auto* own = dynamic_cast<TTaxDeclareInfo*>(d)) {
        own->ReadKey(note);
      } else {
        foreign_ = true;
        note(d->GetNSRSBH(), d->GetSBSSQ(), d->GetSBZLDM());
      }
    };
    if (auto* own = dynamic_cast<TTaxDeclareInfoList*>(declares)) {
      own->ForEachItem(visit);
      return;
    }
    foreign_ = true;
    for (int32_t i = 0; i < declares->Count(); ++i)
      if (ComPtr<ITaxDeclareInfoV2> d = declares->Items(i)) visit(d.get());
  }
  // Empty text means that the period has neither form for the company. The call rewrites the
  // shared buffer key_ although it is const, so one object must not be used by two threads at
  // once.
  std::string Of(std::string_view nsrsbh) const {
    auto it = kinds_.find(UpperInto(key_, nsrsbh));
    return it == kinds_.end() ? std::string() : it->second;
  }
  // Whether a declaration or the list is of another implementation than the
  // module's own, whose changes the information generation does not see.
  bool foreign() const { return foreign_; }

 private:
  std::unordered_map<std::string, std::string> kinds_;
  mutable std::string key_;
  bool foreign_ = false;
};

// The tax numbers (upper case) of the companies with real-name records; empty when
// they cannot be read.
std::unordered_set<std::string> RealNameCompanies() {
  std::unordered_set<std::string> out;
  ComPtr<ISmrzxxManager> manager;
  GetDataManager()->GetSmrzxxManager(manager);
  std::string json;
  // A failed query looks the same as having no records, so the display list then shows every
  // company as not real-name registered.
  if (!manager || manager->Query("", json) != 0) return out;
  Json rows = Json::parse(json, nullptr, false);
  if (!rows.is_array()) return out;
  for (const Json& r : rows)
    if (r.is_object() && r.contains("sh") && r["sh"].is_string()) out.insert(AsciiUpper(r["sh"].get<std::string>()));
  return out;
}

// One sub-system's main connection, the prefix of its company database files and
// its declaration table.
struct DataSource {
  const char* connection;
  // Searched for in a file name already brought to lower case, so a prefix must itself be written
  // in lower case.
  const char* filePrefix;
  const char* table;
};
const DataSource kDataSources[] = {
    {"WSSBMainCon_56", "data_", "sb56_sbb"},
    {"WSSBMainCon_67", "taxdb_", "sb67_sbb"},
    {"QYSDSHSQJMainCon", "sdsdata_", "SB99_sbb"},
    {"ZZSNsglMainCon", "zzsnsgl_", "zzs_ng_sbb"},
};

// The source whose connection a mechanism name is: the connection's own name or
// that name followed by "_" and a tax number.
const DataSource* SourceOf(const std::string& name) {
  // With "WSSBMainCon_56" n is 14: "WSSBMainCon_56_123" matches, as it has "_" at position 14 and
  // more text after it, while "WSSBMainCon_567" and "WSSBMainCon_56_" do not.
  for (const DataSource& s : kDataSources) {
    size_t n = std::char_traits<char>::length(s.connection);
    if (EqualsIgnoreCase(name, s.connection) ||
        (name.size() > n + 1 && name[n] == '_' && EqualsIgnoreCase(name.substr(0, n), s.connection)))
      return &s;
  }
  return nullptr;
}

// Gives a random UUID of version 4 in upper case. The masks fix the first digit of the third group
// to 4 and that of the fourth to 8, 9, A or B; the other digits are random. The 36 characters and
// the closing zero fit into the 40 bytes, and a generator for each thread makes a lock
// unnecessary.
std::string NewGuidText() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return buf;
}

Json DetailsOf(IKTRXCompanyInfo* c, const std::string& nsrlx) {
  Json o = Json::object();
  o["QYSBH"] = c->GetQYSBH();
  o["QYDJXH"] = c->GetQYDJXH();
  o["SWDJZH"] = c->GetSWDJZH();
  o["QYMC"] = c->GetQYMC();
  o["FDDBRMC"] = c->GetFDDBRMC();
  o["CWFZR"] = c->GetCWFZR();
  o["CWFZRLXHM"] = c->GetCWFZRLXHM();
  o["CWFZRBGDH"] = c->GetCWFZRBGDH();
  o["BSY"] = c->GetBSY();
  o["BSYLXHM"] = c->GetBSYLXHM();
  o["BSYBGDH"] = c->GetBSYBGDH();
  o["XZQHDM"] = c->GetXZQHDM();
  o["JYDXZQHDM"] = c->GetJYDXZQHDM();
  o["ZCDZ"] = c->GetZCDZ();
  o["YYDZ"] = c->GetYYDZ();
  o["YZBM"] = c->GetYZBM();
  o["EMAIL"] = c->GetEMAIL();
  o["QYDHHM"] = c->GetQYDHHM();
  o["QYCZHM"] = c->GetQYCZHM();
  o["HYDM"] = c->GetHYDM();
  o["HYMC"] = c->GetHYMC();
  o["LXR"] = c->GetLXR();
  o["SMR"] = c->GetSMR();
  o["SQR"] = c->GetSQR();
  o["SJ"] = c->GetSJ();
  for (int i = 1; i <= 5; ++i) o["memo" + std::to_string(i)] = Remark(c, i);
  ComPtr<ITaxClientInfo> client = GetAppContext()->GetClientInfoList()->Find(c->GetQYSBH());
  // A company without a client record is shown with 0.
  o["yxckbsjg"] = std::to_string(client ? client->GetYCCKBSJG() : 0);
  o["nsrlx"] = nsrlx;
  return o;
}

// The rows of the search ("sh_qymc").
Json SearchRows(IRestfulRequest* request, IKTRXCompanyInfoList* companies, const std::string& sbssq) {
  std::string sh = request->GetParam("sh"), qymc = request->GetParam("qymc");
  bool withVat = request->GetParam("zzszt") == "1", withSmzt = request->GetParam("smzt") == "1";
  std::vector<std::string> excluded;
  // Pieces are trimmed and blank ones dropped, so "A, ,B" excludes just A and B.
  for (const std::string& e : SplitToList(request->GetParam("exclude"), ","))
    if (!Trim(e).empty()) excluded.push_back(Trim(e));
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<ITaxDeclareInfoList> vat = ctx->GetDeclareInfoList()->NewList();
  if (withVat) {
    ComPtr<ISbzbManager> manager;
    GetDataManager()->GetSbzbManager(manager);
    std::string forms;
    // Gives "10101\n10110\n10102\n10103", one form to a line with no line break at the end.
    for (const char* f : kVatForms) forms += std::string(forms.empty() ? "" : "\n") + f;
    // A failed query does not fail the search: it is logged and the list emptied, so each row
    // shows the empty cell.
    if (!manager || manager->Query(vat.get(), "", sbssq, false, false, forms) != 0) {
      LogError("查询增值税状态失败。");
      vat->Clear();
    }
  }
  ComPtr<ISBZTStateInfoList> states = ctx->GetSbztwtInfoList();
  Json rows = Json::array();
  for (int32_t i = 0; i < companies->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
    if (!c) continue;
    std::string nsrsbh = c->GetQYSBH(), name = c->GetQYMC();
    if (std::any_of(excluded.begin(), excluded.end(), [&](const std::string& e) { return EqualsIgnoreCase(e, nsrsbh); }))
      continue;
    // sh and qymc must both match when given, each as a case-sensitive part of the text. The
    // exclusion above compares whole numbers and ignores case.
    if (!sh.empty() && nsrsbh.find(sh) == std::string::npos) continue;
    if (!qymc.empty() && name.find(qymc) == std::string::npos) continue;
    // index is the position in the full company list, not in the answer: if only the third company
    // matches, its row has index "2".
    Json row = {{"index", std::to_string(i)}, {"sh", nsrsbh}, {"qymc", name}, {"qyid", c->GetQYID()},
                {"qydjxh", c->GetQYDJXH()}};
    if (withVat) {
      // The state is settled in three steps: "-2" without a declaration, else that of the first
      // declaration found, else that of the first form in kVatForms with an entry in the state
      // list. With entries for 10102 and 10110, the one for 10110 wins because it stands earlier
      // in the table. The state list is not consulted for a company without a declaration.
      row["zzszt"] = "-2";
      row["zzsztmc"] = kEmptyCell;
      ComPtr<ITaxDeclareInfoList> own = vat->NewList();
      if (vat->GetDeclareInfos(nsrsbh, sbssq, own.get()) > 0) {
        ComPtr<ITaxDeclareInfoV2> first = own->Items(0);
        row["zzsztmc"] = first->GetSBZTMC();
        row["zzszt"] = first->GetSBZT();
        for (const char* form : kVatForms) {
          int32_t at = states->IndexOf(nsrsbh, sbssq, form);
          if (at < 0) continue;
          ComPtr<ISBZTStateInfo> s = states->Items(at);
          row["zzsztmc"] = s->GetSbztmc();
          row["zzszt"] = s->GetSbzt();
          break;
        }
      }
    }
    if (withSmzt) row["smzt"] = "未查询";
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first members of a display row and the properties they show, in the order
// of the getters the row would otherwise call.
using CompanyField = TKTRXCompanyInfo::Field;
// Each name is written with what goes before its value.
const std::pair<const char*, CompanyField> kDisplayFields[] = {
    {"{\"sh\":", TKTRXCompanyInfo::kQYSBH},  {",\"qymc\":", TKTRXCompanyInfo::kQYMC},
    {",\"lxr\":", TKTRXCompanyInfo::kLXR},   {",\"smr\":", TKTRXCompanyInfo::kSMR},
    {",\"sqr\":", TKTRXCompanyInfo::kSQR},   {",\"sj\":", TKTRXCompanyInfo::kSJ},
    {",\"XZQHDM\":", TKTRXCompanyInfo::kXZQHDM}, {",\"qyid\":", TKTRXCompanyInfo::kQYID}};

// text as a JSON string.
std::string JsonStringOf(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// The last display list written, kept while nothing it shows has changed: the
// information generation, the company and declaration lists it read, the period,
// the type and the companies with real-name records are those it was written with.
// A list with subscription marks (a remote service's answer) or with items of
// another implementation than the module's own (changes the generation does not
// see) is never kept.
struct DisplayListMemo {
  // Guards all members below. The text and the values it is compared by have to be replaced under
  // one lock, or a request could get text written for other inputs.
  std::mutex mu;
  bool valid = false;
  uint64_t generation = 0;
  // These two are only compared as addresses and never followed, so the memo does not keep the
  // lists alive.
  const void* companies = nullptr;
  const void* declares = nullptr;
  std::string sbssq, type;
  std::unordered_set<std::string> realNames;
  std::string text;
};
DisplayListMemo& TheDisplayListMemo() {
  static DisplayListMemo memo;
  return memo;
}

// The display list's reply value as JSON text, {"details":[rows]}: every company for
// "all", else those whose name holds type. Written as text, not as a tree of values:
// the list of an agency runs to thousands of rows.
std::string DisplayListText(const std::string& type, IKTRXCompanyInfoList* companies, const std::string& sbssq) {
  // Read before anything the list shows.
  uint64_t generation = InfoGeneration();
  std::string region = GetPlatformManager()->GetRegionCode();
  // Only a region code starting with "13" brings in the subscription members. Their state comes
  // from a remote service, so such a list is neither looked up in the memo nor stored there.
  bool marks = EqualsIgnoreCase(region.substr(0, 2), "13");
  ComPtr<ITaxDeclareInfoList> declares = DeclareListOfPeriod(sbssq);
  std::unordered_set<std::string> realNames = RealNameCompanies();
  // The context's own declarations; those of another period are read from the
  // database for this request alone.
  bool keepable = !marks && declares.get() == GetAppContext()->GetDeclareInfoList().get();
  DisplayListMemo& memo = TheDisplayListMemo();
  if (keepable) {
    std::lock_guard lock(memo.mu);
    if (memo.valid && memo.generation == generation && memo.companies == companies &&
        memo.declares == declares.get() && memo.sbssq == sbssq && memo.type == type && memo.realNames == realNames)
      return memo.text;
  }
  std::vector<ComPtr<IKTRXCompanyInfo>> selected;
  for (int32_t i = 0; i < companies->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
    // "all" has to match exactly; "ALL" would be searched for as part of a company name, and that
    // search is case-sensitive.
    if (c && (type == "all" || c->GetQYMC().find(type) != std::string::npos)) selected.push_back(c);
  }
  std::string reason;
  Json subscribed = Json::object();
  if (marks && companies->Count() > 0) {
    std::string json;
    GetBatchList(reason, json);
    subscribed = Json::parse(json, nullptr, false);
    // An unreadable answer counts as an empty one, so every company then shows as not subscribed,
    // unless reason reports the failure.
    if (!subscribed.is_object()) subscribed = Json::object();
  }
  CompanyKinds kinds(declares.get(), sbssq);
  bool foreign = kinds.foreign();
  std::string out = "{\"details\":[";
  static const char* const kRemarkKeys[] = {",\"bz1\":", ",\"bz2\":", ",\"bz3\":", ",\"bz4\":", ",\"bz5\":"};
  // Both texts carry the closing brace of the row, so this member must remain the last one
  // appended.
  static const std::string kRealName = ",\"sfsmz\":" + JsonStringOf("是") + '}';
  static const std::string kNoRealName = ",\"sfsmz\":" + JsonStringOf("否") + '}';
  std::string key;
  // The members after the display fields, and the row's end.
  auto appendRest = [&](std::string_view nsrsbh, const std::array<std::string_view, 5>& remarks) {
    // The display fields already stand in the row, so the members added here must each be preceded
    // by a comma.
    bool first = false;
    if (marks) {
      if (reason == "获取失败") {
        AppendJsonMember(out, first, "dxdy", "— —:other?$C0C0C0");
        AppendJsonMember(out, first, "dxdy_click", "0");
      } else {
        auto it = subscribed.find(std::string(nsrsbh));
        // Only the JSON value true counts as subscribed; a missing number or the text "true" does
        // not.
        bool on = it != subscribed.end() && it->is_boolean() && it->get<bool>();
        AppendJsonMember(out, first, "dxdy", on ? "已订阅:other?$00B37944" : "短信订阅:other?$00B37944");
        AppendJsonMember(out, first, "dxdy_click", "1");
      }
    }
    for (int i = 0; i < 5; ++i) {
      out += kRemarkKeys[i];
      AppendJsonString(out, remarks[i]);
    }
    out += ",\"nsrlx\":";
    AppendJsonString(out, kinds.Of(nsrsbh));
    out += ",\"sfpltx\":\"\"";
    out += realNames.count(UpperInto(key, nsrsbh)) ? kRealName : kNoRealName;
  };
  // Marks the end of the opening text, so that a comma is written only when a row already stands
  // before the next one.
  size_t start = out.size();
  // An estimate of 320 bytes a row that saves repeated growth of the string; longer rows only make
  // it grow again.
  out.reserve(out.size() + selected.size() * 320);
  for (const ComPtr<IKTRXCompanyInfo>& c : selected) {
    if (out.size() > start) out += ',';
    if (auto* own = dynamic_cast<TKTRXCompanyInfo*>(c.get())) {
      // The texts are written out inside the callback, and none of the views is kept after it.
      own->ReadTexts([&](const TKTRXCompanyInfo::Texts& t) {
        for (const auto& [name, field] : kDisplayFields) {
          out += name;
          AppendJsonString(out, t.Text(field));
        }
        // "remark1" to "remark5" in one pass over the named values (the first of
        // each name counts, as GetValue answers).
        std::array<std::string_view, 5> remarks{};
        // An empty view cannot tell a missing remark from one with an empty value, so the first
        // entry of each name is noted here and later ones are ignored even if the first was empty.
        std::array<bool, 5> seen{};
        for (const auto& [name, value] : t.Values()) {
          if (name.size() != 7 || name[6] < '1' || name[6] > '5' ||
              !EqualsIgnoreCase(std::string_view(name).substr(0, 6), "remark"))
            continue;
          // "Remark3" passes the test above whatever its letter case and gives k = 2, the third
          // remark.
          size_t k = static_cast<size_t>(name[6] - '1');
          if (!seen[k]) remarks[k] = value;
          seen[k] = true;
        }
        appendRest(t.Text(TKTRXCompanyInfo::kQYSBH), remarks);
      });
    } else {
      foreign = true;
      // Paired with kDisplayFields by position, so both must keep the same order; the first entry
      // also serves as the row's tax number below.
      const std::string texts[] = {c->GetQYSBH(), c->GetQYMC(), c->GetLXR(), c->GetSMR(), c->GetSQR(), c->GetSJ(),
                                   c->GetXZQHDM(), c->GetQYID()};
      for (size_t k = 0; k < std::size(kDisplayFields); ++k) {
        out += kDisplayFields[k].first;
        AppendJsonString(out, texts[k]);
      }
      // Owns the strings that the views in remarks point to, so it has to live until appendRest
      // returns.
      std::array<std::string, 5> remarkTexts;
      std::array<std::string_view, 5> remarks;
      for (int i = 0; i < 5; ++i) remarks[i] = remarkTexts[i] = Remark(c.get(), i + 1);
      appendRest(texts[0], remarks);
    }
  }
  out += "]}";
  // foreign can still turn true while the rows are written, so whether to keep the text is decided
  // only here.
  if (keepable && !foreign) {
    std::lock_guard lock(memo.mu);
    memo.valid = true;
    // This is the generation read at the start, not the present one. If something changed while
    // the rows were being written, the next request finds a different generation and writes the
    // list anew.
    memo.generation = generation;
    memo.companies = companies;
    memo.declares = declares.get();
    memo.sbssq = sbssq;
    memo.type = type;
    // Moved only now, because the rows above look each company up in this set.
    memo.realNames = std::move(realNames);
    memo.text = out;
  }
  return out;
}

}  // namespace

// Answers true at the first database that holds a declaration of nsrsbh or, when nsrsbh is empty,
// of the company its file is named after. A database that cannot be opened or queried throws, so
// that a false answer means that the matching files were looked into.
bool CompanyHasDeclarationData(const std::string& nsrsbh) {
  ComPtr<IDBMechanisms> mechanisms = GetAppContext()->GetDBMechanisms();
  if (!mechanisms) throw std::runtime_error("未获取到数据库连接列表。");
  for (int32_t i = 0; i < mechanisms->Count(); ++i) {
    ComPtr<IDBMechanism> m = mechanisms->Item(i);
    const DataSource* source = m ? SourceOf(m->GetName()) : nullptr;
    // Connections that belong to no entry of kDataSources are not company declaration databases
    // and are passed over.
    if (!source) continue;
    std::string file = AsciiLower(std::filesystem::path(m->GetDatabaseFile()).filename().string());
    size_t at = file.find(source->filePrefix);
    if (at == std::string::npos) continue;
    // The company is taken from the file name: "Data_123AB.db" is lower-cased to "data_123ab.db",
    // and cutting off "data_" and everything from the first dot leaves "123ab". The comparison
    // below ignores case because of this.
    std::string owner = file.substr(at + std::char_traits<char>::length(source->filePrefix));
    owner = owner.substr(0, owner.find('.'));
    if (owner.empty() || (!nsrsbh.empty() && !EqualsIgnoreCase(owner, nsrsbh))) continue;
    ComPtr<IDBConnection> db = m->GetConnection();
    if (!db) {
      std::string why;
      m->GetLastError(why);
      throw std::runtime_error(why);
    }
    // A company database without the declaration table holds no declarations.
    ComPtr<IDBDataSet> table;
    if (!db->OpenQueryParams("select name from sqlite_master where type = 'table' and lower(name) = lower(?)",
                             {DBParam{"", std::string(source->table)}}, table)) {
      std::string why;
      db->GetLastError(why);
      throw std::runtime_error(why);
    }
    if (table->Eof()) continue;
    ComPtr<IDBDataSet> rows;
    // A table name cannot be bound as a parameter, so it is joined in from the fixed kDataSources
    // table, while the tax number is bound. One row is enough to show that declarations exist.
    std::string sql = std::string("select 1 from ") + source->table + " where nsrsbh = ? limit 1";
    // The number of the file when none was asked for: every company's file is
    // checked for its own declarations.
    if (!db->OpenQueryParams(sql, {DBParam{"", nsrsbh.empty() ? owner : nsrsbh}}, rows)) {
      std::string why;
      db->GetLastError(why);
      throw std::runtime_error(why);
    }
    if (!rows->Eof()) return true;
  }
  return false;
}

void TRestTaxCompanyInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfo.DoGet", response, [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    std::string sbssq = ctx->GetSbssq();
    std::string type = request->GetParam("type");
    // The parameters are handled in the order type, info, memo, and a later one that yields
    // something replaces the result before it: a request with type "all" and the info of a known
    // company gets that company's details.
    bool haveResult = false;
    Json result;
    // The result when it was written as text; a later member of the request that
    // answers something else drops it.
    std::optional<std::string> resultText;
    if (!type.empty()) {
      haveResult = true;
      result = {{"details", Json::array()}};
      if (type == "sh_qymc") {
        result["details"] = SearchRows(request, companies.get(), sbssq);
      } else if (EqualsIgnoreCase(type, "companylist")) {
        for (int32_t i = 0; i < companies->Count(); ++i)
          if (ComPtr<IKTRXCompanyInfo> c = companies->Items(i)) result["details"].push_back(c->GetQYSBH());
        AnswerJsonValue(response, 200, result);
      } else if (EqualsIgnoreCase(type, "companylist_NoData")) {
        bool hasData;
        try {
          hasData = CompanyHasDeclarationData(request->GetParam("sh_Nodata"));
        } catch (const std::exception& e) {
          // A check that could not look cannot say "no data".
          LogError(std::string("[TRestTaxCompanyInfo.DoGet]") + e.what());
          response->AnswerMessage(500, std::string("检查企业数据失败：") + e.what());
          return;
        }
        // Found data is answered as an error with 500. Without data the request runs on to the end
        // and succeeds with empty details.
        if (hasData) {
          response->AnswerMessage(500, "有数据。");
          return;
        }
      } else {
        resultText = DisplayListText(type, companies.get(), sbssq);
      }
    }
    std::string info = request->GetParam("info");
    if (!info.empty()) {
      // An unknown number is not an error: the result of type, if there is one, stands.
      if (ComPtr<IKTRXCompanyInfo> c = companies->GetByQYSBH(info)) {
        result = DetailsOf(c.get(), CompanyKinds(DeclareListOfPeriod(sbssq).get(), sbssq).Of(c->GetQYSBH()));
        resultText.reset();
        haveResult = true;
      }
    }
    if (!request->GetParam("memo").empty()) {
      result = Json::object();
      resultText.reset();
      haveResult = true;
      ComPtr<IParamsManager> params;
      GetDataManager()->GetParamsManager(params);
      CompanyRemark remark;
      // If the titles cannot be read, the empty object set above is answered in place of anything
      // that type or info produced.
      if (params && params->GetCompanyRemark(remark) == 0) {
        for (int i = 0; i < 5; ++i) result["memo" + std::to_string(i + 1)] = remark.titles[i];
        for (int i = 0; i < 5; ++i) result["memoVisible" + std::to_string(i + 1)] = remark.visible[i];
        response->AnswerText(200, result.dump(-1, ' ', true));
        return;
      }
    }
    // The text is tested first because haveResult is true for it as well, while result then holds
    // nothing but empty details.
    if (resultText)
      AnswerWrittenJson(response, 200, *resultText);
    else if (haveResult)
      AnswerJsonValue(response, 200, result);
    response->AnswerMessage(200, "获取企业信息成功。");
  });
}

void TRestTaxCompanyInfo::DoDelete(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfo.DoDelete", response, [&] {
    std::string sh = request->GetParam("sh");
    if (sh.empty()) {
      response->AnswerMessage(500, "税号不能为空。");
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfo> current = ctx->GetCurrentCompany();
    // Refused before anything is deleted, so the application never keeps a deleted company as its
    // current one through this request.
    if (current && EqualsIgnoreCase(current->GetQYSBH(), sh)) {
      response->AnswerMessage(400, "不能删除当前企业，请切换到其他企业后重试。");
      return;
    }
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    ComPtr<IKTRXCompanyInfo> company = companies->GetByQYSBH(sh);
    if (!company) {
      response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(sh));
      return;
    }
    // The host deletes first: a refusal there leaves the local record and the list
    // as they were.
    ComPtr<ITaxAgencyInfo> agency = ctx->GetAgencyInfo();
    // -1 stands for a missing agency record and takes the same way as an unsupported kind.
    int32_t kind = agency ? agency->GetDLLX() : -1;
    std::string id = agency ? agency->GetJGID() : std::string();
    std::string result;
    // Starts as a failure, so an unsupported kind, which calls nothing on the host, is answered by
    // the same refusal below; its reason is written into result in the form the host's own reasons
    // are read from.
    int32_t rc = -1;
    ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
    // The agency's id goes into the third argument for kind 0 and into the second for kind 1, with
    // the other left empty.
    if (kind == 0)
      rc = host->DeleteCompany(company->GetQYID(), "", id, result);
    else if (kind == 1)
      rc = host->DeleteCompany(company->GetQYID(), id, "", result);
    else
      WriteParamText(result, "ResultMsgStr", "代理机构类型[" + std::to_string(kind) + "]不支持删除企业。");
    if (rc != 0) {
      std::string reason = ReadParamText(result, "ResultMsgStr");
      response->AnswerMessage(500, reason.empty() ? "删除企业失败。" : "删除企业失败：" + reason);
      return;
    }
    ComPtr<ICompanyInfoManager> local;
    GetDataManager()->GetCompanyInfoManager(local);
    // By this point the host has already deleted the company. A failure here ends the request
    // before the list in memory is touched.
    if (!local || local->Delete(company->GetQYSBH()) != 0) {
      response->AnswerMessage(500, "删除企业失败：" + (local ? ManagerError(local.get()) : std::string()));
      return;
    }
    // The host and the local database have both deleted the company by now, so trouble in
    // refreshing the list is only logged and the answer remains a success.
    try {
      host->RefreshCompanyList();
      // Looked up after the refresh and not before, because the refresh may have moved or removed
      // the entry; a negative position means that nothing is left to delete.
      int32_t at = companies->IndexOfQYSBH(sh);
      if (at >= 0) companies->Delete(at);
    } catch (const std::exception& e) {
      LogError(std::string("[TRestTaxCompanyInfo.DoDelete]") + e.what());
    }
    response->AnswerMessage(200, "删除企业成功。");
  });
}

// params is both the message sent and the answer received. The result is the host's code, or -1
// without a main frame or after an exception. On -999 the answer did not fit and params holds an
// error text instead.
int32_t DLLSendMsgStrEx(int32_t msgId, std::string& params, int32_t maxSize) {
  MethodTrace trace("DLLSendMsgStrEx");
  try {
    std::string uuid = NewGuidText();
    WriteParamText(params, "innnerMsgParamUUID", uuid);
    auto* frame = static_cast<IHostMainFrame*>(GetMainFrameHandle());
    if (!frame) return -1;
    // Leaves room for the text and its closing zero even if maxSize is too small, zero or
    // negative: 20 characters with maxSize 0 give 21 bytes, with maxSize 1024 they give 1024.
    size_t capacity = std::max(params.size() + 1, static_cast<size_t>(std::max(maxSize, 0)));
    // Filled with zeros, so the copied text is terminated. On the way back strnlen stops at the
    // end of the answer, or at capacity if the host filled the whole buffer.
    std::vector<char> buffer(capacity, '\0');
    std::copy(params.begin(), params.end(), buffer.begin());
    intptr_t rc = frame->SendCopyData(msgId, buffer.data(), static_cast<int32_t>(params.size() + 1),
                                      static_cast<int32_t>(capacity));
    if (rc == -999) {
      params = Format("传出参数超出最大长度[maxSize = %d; input Params  = %s]，请检查..", maxSize, params);
      return -999;
    }
    params.assign(buffer.data(), strnlen(buffer.data(), capacity));
    // A longer answer waits in the user-information value object under the key.
    if (INamedValues* user = GetUserInfoVO(); user && user->Has(uuid)) {
      params = user->GetValue(uuid);
      // Removed once read: each call uses a new key, so answers left behind would pile up.
      user->Delete(uuid);
    }
    // The key served this exchange alone, so the caller gets the answer without it.
    RemoveParamText(params, "innnerMsgParamUUID");
    return static_cast<int32_t>(rc);
  } catch (const std::exception& e) {
    LogError(std::string("[DLLSendMsgStrEx]") + e.what());
    return -1;
  }
}

}  // namespace ktrx
