// The invoice download tool: fetches a company's input invoices of a month from the
// invoice service at the base address of "Configs/ktFptqTool.ini" ([Service]
// BaseUrl, optional CaFile) under the agency root, stores them in the business
// database "Data/Data.db" (table FP_JXFP, each invoice's XML kept as a one-entry
// ZIP archive) and writes the stored invoices of a company and month to a data file.
//
// The service answers GET <BaseUrl>/invoices?nsrsbh=<number>&fpny=<yyyyMM> with
// {"errorcode":"0000","error":"","invoices":[{"fpdm","fphm","fplx","kprq","xfsbh",
// "xfmc","hwmc","zfbz","je","se","slv","fpxml"}, ...]}.
#include <curl/curl.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <stdexcept>

#include "datamgr/blob_codec.h"
#include "ktrx/host/fptq_tool.h"
#include "ktrx/host/module_lib.h"
#include "util/ini_file.h"
#include "util/json_io.h"

// C linkage keeps the exported names unmangled for lookup by name. The parameters are still
// std::string references, so a caller needs a compatible C++ library.
#define KT_EXPORT extern "C" __attribute__((visibility("default")))

namespace ktrx {
namespace {

using Json = nlohmann::json;

constexpr const char* kZipEntry = "Fpdata.xml";

// libcurl may deliver one reply in several pieces, so each is appended. Returning any count other
// than size * n would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Percent-encodes a query value, so that "a&b" travels as "a%26b" and does not start a second
// parameter. The buffer belongs to libcurl and goes back through curl_free, which accepts null.
std::string Escaped(CURL* h, const std::string& text) {
  char* e = curl_easy_escape(h, text.c_str(), static_cast<int>(text.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// The service's reply to the invoice request; throws with the reason when there is none.
Json FetchInvoices(const std::string& nsrsbh, const std::string& fpny) {
  // The settings are read on every call, so an edited address applies to the next download. The
  // path is joined without a separator, so GetAppPath has to end in one.
  std::string ini = GetAppPath() + "Configs/ktFptqTool.ini";
  std::string base = ReadIniValue(ini, "Service", "BaseUrl", "");
  if (base.empty()) throw std::runtime_error("发票服务地址未配置");
  std::string caFile = ReadIniValue(ini, "Service", "CaFile", "");
  CURL* h = curl_easy_init();
  if (!h) throw std::runtime_error("发票服务连接失败");
  std::string url = base + "/invoices?nsrsbh=" + Escaped(h, nsrsbh) + "&fpny=" + Escaped(h, fpny), text;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
  CURLcode rc = curl_easy_perform(h);
  // Stays 0 when no HTTP answer came. It has to be read before the handle is cleaned up; the
  // transfer error is tested first, as it carries the better reason.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("发票服务连接失败：") + curl_easy_strerror(rc));
  if (status != 200) throw std::runtime_error("发票服务应答失败(HTTP " + std::to_string(status) + ")");
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // either, so both cases end in the same message.
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) throw std::runtime_error("发票服务应答无法识别");
  return j;
}

// The business database, closed when the value goes.
class Database {
 public:
  // The database has to exist already: the open flags do not include creation, and a missing file
  // is an error rather than a new database without tables.
  Database() {
    std::string file = GetAppPath() + "Data/Data.db";
    if (!std::filesystem::is_regular_file(file) || sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("业务数据库打开失败：" + file);
    sqlite3_busy_timeout(db_, 10000);
  }
  // sqlite3_close refuses while statements are unfinalized, so a Statement has to be declared
  // after its Database and is then destroyed before it.
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) Fail();
    return st;
  }
  // Has to run directly after the failing call, since a later call on the same connection replaces
  // the message.
  [[noreturn]] void Fail() { throw std::runtime_error(std::string("发票数据库操作失败：") + sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_ = nullptr;
};

struct Statement {
  sqlite3_stmt* st;
  ~Statement() { sqlite3_finalize(st); }
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be passed. Parameters count
  // from 1, while the columns read by Column count from 0.
  void Text(int i, const std::string& v) { sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  std::string Column(int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
};

// Stores the invoices of one reply under owner and month; answers how many.
int StoreInvoices(const Json& invoices, const std::string& owner, const std::string& fpny) {
  Database db;
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through. One transaction covers the whole reply: either all its invoices are stored or none.
  db.Exec("begin immediate");
  try {
    Statement s{db.Prepare("insert or replace into FP_JXFP (ID, FPNY, FPDM, FPHM, FPLX, kprq, nsrsbh, ghfsbh, ghfmc, "
                           "hwmc, zfbz, JE, SE, SLV, FPXML, SCSJ) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "datetime('now','localtime'))")};
    int n = 0;
    for (const Json& fp : invoices) {
      // An entry that is not an object is skipped and not counted, whereas an object without an
      // invoice number fails the whole batch.
      if (!fp.is_object()) continue;
      std::string fpdm = JsonMemberText(fp, "fpdm"), fphm = JsonMemberText(fp, "fphm"), archive, error;
      if (fphm.empty()) throw std::runtime_error("发票号码为空");
      if (!ZipText(kZipEntry, JsonMemberText(fp, "fpxml"), archive, error)) throw std::runtime_error(error);
      // A statement that has been stepped must be reset before it accepts new bindings; on the
      // first pass this changes nothing. Old bindings survive a reset, so each pass binds all 15
      // parameters again.
      sqlite3_reset(s.st);
      // The ID joins code and number as text: "1100" and "0012" give "11000012", leading zeros
      // kept.
      s.Text(1, fpdm + fphm);
      s.Text(2, fpny);
      s.Text(3, fpdm);
      s.Text(4, fphm);
      // Text that does not begin with a number is stored as 0.
      sqlite3_bind_int64(s.st, 5, std::strtoll(JsonMemberText(fp, "fplx").c_str(), nullptr, 10));
      s.Text(6, JsonMemberText(fp, "kprq"));
      s.Text(7, owner);
      s.Text(8, JsonMemberText(fp, "xfsbh"));
      s.Text(9, JsonMemberText(fp, "xfmc"));
      s.Text(10, JsonMemberText(fp, "hwmc"));
      sqlite3_bind_int64(s.st, 11, std::strtoll(JsonMemberText(fp, "zfbz").c_str(), nullptr, 10));
      int col = 12;
      // Fills parameters 12 to 14 in the order of JE, SE and SLV in the insert, which leaves 15
      // for the archive.
      for (const char* f : {"je", "se", "slv"}) sqlite3_bind_double(s.st, col++, std::strtod(JsonMemberText(fp, f).c_str(), nullptr));
      sqlite3_bind_blob(s.st, 15, archive.data(), static_cast<int>(archive.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(s.st) != SQLITE_DONE) db.Fail();
      ++n;
    }
    db.Exec("commit");
    return n;
  } catch (...) {
    // A failing rollback is swallowed so that the rethrow below still passes on the first error.
    try {
      db.Exec("rollback");
    } catch (const std::exception&) {
    }
    throw;
  }
}

// A negative count leaves "fpcount" out, which tells a failed run from one that stored 0 invoices.
std::string Reply(const std::string& code, const std::string& error, int count) {
  Json j = {{"errorcode", code}, {"error", error}};
  if (count >= 0) j["fpcount"] = count;
  return j.dump();
}

}  // namespace
}  // namespace ktrx

KT_EXPORT bool DownLoadQyInvoice(const std::string& nsrsbh, const std::string& owner, const std::string& fpny,
                                 const std::string& folder, const std::string& appCode, std::string& reply) {
  using namespace ktrx;
  try {
    WriteLog("[ktFptqTool]下载发票：" + nsrsbh + "," + fpny + "," + appCode + "," + folder);
    Json j = FetchInvoices(nsrsbh, fpny);
    std::string code = JsonMemberText(j, "errorcode"), error = JsonMemberText(j, "error");
    // A refusal by the service still returns true, with its code and text in the reply; false is
    // kept for failures of the tool itself. Callers therefore have to look at "errorcode" as well.
    if (code != "0000") {
      reply = Reply(code.empty() ? "9999" : code, error, 0);
      return true;
    }
    // A missing or non-array "invoices" counts as an empty list and ends as success with a count
    // of 0.
    Json invoices = j.contains("invoices") && j["invoices"].is_array() ? j["invoices"] : Json::array();
    reply = Reply("0000", "", StoreInvoices(invoices, owner.empty() ? nsrsbh : owner, fpny));
    return true;
  } catch (const std::exception& e) {
    WriteLog(std::string("[ktFptqTool]下载发票失败：") + e.what());
    reply = Reply("9999", e.what(), -1);
    return false;
  }
}

KT_EXPORT bool GetInvoiceForSBXT(const std::string& nsrsbh, const std::string& fpny, const std::string& file,
                                 const std::string& appCode, std::string& message) {
  using namespace ktrx;
  try {
    Database db;
    Statement s{db.Prepare("select ID, FPDM, FPHM, FPLX, kprq, ghfsbh, ghfmc, hwmc, zfbz, JE, SE, SLV, FPXML from "
                           "FP_JXFP where nsrsbh=? and FPNY=? order by kprq, ID")};
    s.Text(1, nsrsbh);
    s.Text(2, fpny);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("fpdata");
    root.append_attribute("nsrsbh") = nsrsbh.c_str();
    root.append_attribute("kpny") = fpny.c_str();
    root.append_attribute("appcode") = appCode.c_str();
    // The names follow the select list by position: column 0 is "id", column 11 is "slv", and
    // column 12, the archive, is handled apart. A change to one list needs the same change to the
    // other.
    static const char* kNames[] = {"id", "fpdm", "fphm", "fplx", "kprq", "ghfsbh", "ghfmc", "hwmc", "zfbz", "je", "se", "slv"};
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
      pugi::xml_node fp = root.append_child("fp");
      for (int i = 0; i < 12; ++i) fp.append_attribute(kNames[i]) = s.Column(i).c_str();
      std::string xml, error;
      const void* blob = sqlite3_column_blob(s.st, 12);
      // Copies the blob before the next step invalidates it. SQLite gives a null pointer for a
      // NULL or zero-length blob, which becomes an empty string and skips the unzipping.
      std::string archive(static_cast<const char*>(blob ? blob : ""), static_cast<size_t>(sqlite3_column_bytes(s.st, 12)));
      if (!archive.empty() && !UnzipFirst(archive, xml, error)) throw std::runtime_error("发票内容解压失败：" + error);
      // Set as text, so the invoice's own markup is escaped and does not become child nodes.
      if (!xml.empty()) fp.append_child("fpxml").text().set(xml.c_str());
    }
    // The loop ends on any result but a row; only SQLITE_DONE means that all rows were read.
    if (rc != SQLITE_DONE) db.Fail();
    // Opened only after every row was read and unpacked, so an earlier failure leaves an existing
    // file untouched.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    // Closing flushes the buffer, so the test below also catches errors that appear only then.
    out.close();
    if (!out) throw std::runtime_error("发票数据文件写入失败：" + file);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
    WriteLog(std::string("[ktFptqTool]导出发票失败：") + e.what());
    return false;
  }
}
