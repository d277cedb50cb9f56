/*
 * Keeps approved-tax information as one XML file per sub-application, company and period, and
 * works out the taxpayer type from it. Saving writes the file and marks the period as saved in
 * both the context's list and the user's settings. Reading goes through LoadHdxx for the text and
 * ReadHdxx for its meaning. GetCompanyType ties the parts together: stored file first, then a
 * download that saves through SaveHdxx, then the company record. Most failures come back as an
 * empty text, a zero type or -1 with a log entry.
 */
#include "workers/company_hdxx_tool.h"

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <pugixml.hpp>

#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/paths.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/error_info.h"
#include "ktrx/info_lists.h"
#include "ktrx/tax_agency_server.h"
#include "ktrx/tax_downloads.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// Codes and periods become part of a file name: letters and digits only.
bool PlainName(const std::string& s) {
  // Takes 1 to 32 characters. Dots and path separators are refused, so a code or period cannot
  // lead the file name out of its folder.
  return !s.empty() && s.size() <= 32 &&
         s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

std::filesystem::path HdxxPath(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq) {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  // Code "56" and period "202403" give "Hdxx/56_<nsrsbh>_202403.xml" below the user path. Saving
  // and loading both build the name here and must go on doing so to find each other's files.
  return std::filesystem::path(ctx->GetAppInfo()->GetUserPath()) / "Hdxx" / (appCode + "_" + nsrsbh + "_" + sbssq + ".xml");
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as empty text, so callers cannot tell it from an empty file
  // and treat both as no information.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string PeriodMonthsBefore(const std::string& sbssq, int months) {
  // Anything but six digits gives "", which callers take as no such period; the digit test also
  // keeps stoi from throwing.
  if (sbssq.size() != 6 || sbssq.find_first_not_of("0123456789") != std::string::npos) return {};
  int year = std::stoi(sbssq.substr(0, 4));
  int month = std::stoi(sbssq.substr(4, 2));
  if (month < 1 || month > 12) return {};
  // Counts months from year 0, so that borrowing across a year needs no special case: "202401"
  // less 1 is 2024 * 12 + 0 - 1 = 24287, and 24287 / 12 = 2023 with remainder 11 gives "202312".
  int index = year * 12 + (month - 1) - months;
  if (index < 0) return {};
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d%02d", index / 12, index % 12 + 1);
  return buf;
}

TCompanyHdxxTool& TCompanyHdxxTool::Instance() {
  static TCompanyHdxxTool tool;
  return tool;
}

bool TCompanyHdxxTool::IsValidHdxxXml(const std::string& xml) {
  if (xml.empty()) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  // pugixml also accepts text with several top-level elements, so a successful parse alone does
  // not prove a single root.
  int roots = 0;
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_element) ++roots;
  return roots == 1;
}

int32_t TCompanyHdxxTool::SaveHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbzlJson,
                                   const std::string& xml, const std::string& sbssq) {
  try {
    // Comes before any path is built, because all three values become part of the file name.
    if (!PlainName(appCode) || !IsValidTaxNumber(nsrsbh) || !PlainName(sbssq)) {
      LogErrorFmt("保存核定信息失败：子系统[%s]企业[%s]所属期[%s]不合法。", appCode, nsrsbh, sbssq);
      return -1;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    // Empty xml leaves an existing file as it is; the period is still marked as saved below.
    if (!xml.empty()) {
      namespace fs = std::filesystem;
      fs::path file = HdxxPath(appCode, nsrsbh, sbssq);
      fs::create_directories(file.parent_path());
      // The text goes to a ".tmp" file next to the target and is renamed over it, so the target's
      // name does not refer to a file still being written. The inner block closes the stream
      // before the rename.
      fs::path tmp = file;
      tmp += ".tmp";
      {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << xml;
        if (!out) throw std::runtime_error("写入文件失败：" + tmp.string());
      }
      fs::rename(tmp, file);
    }
    ComPtr<ITaxApprovedInfoList> list = ctx->GetApprovedInfoList();
    ComPtr<ITaxApprovedInfo> item;
    for (int32_t i = 0; i < list->Count() && !item; ++i) {
      ComPtr<ITaxApprovedInfo> a = list->Items(i);
      if (a && a->GetAppCode() == appCode && a->GetNsrsbh() == nsrsbh && a->GetSbssq() == sbssq) item = a;
    }
    if (!item) {
      // Without a matching entry a new one is added under the same three keys, so a later save of
      // this period finds it and adds no second one.
      item = list->NewItem();
      item->SetAppCode(appCode);
      item->SetNsrsbh(nsrsbh);
      item->SetSbssq(sbssq);
      list->Add(item.get());
    }
    item->SetSaved(true);
    // The setting's key joins code and period, for example "56_202403", and is kept per company.
    GetUserConfig()->SetApprovedInfoSaved(appCode + "_" + sbssq, nsrsbh, true);
    LogDebugFmt("保存[%s]系统[%s]企业[%s]所属期的核定信息，申报种类：%s", appCode, nsrsbh, sbssq, sbzlJson);
    return 0;
  } catch (const std::exception& e) {
    LogError(std::string("[TCompanyHdxxTool.SaveHdxx]") + e.what());
    return -1;
  }
}

std::string TCompanyHdxxTool::LoadHdxx(const std::string& appCode, const std::string& nsrsbh,
                                       const std::string& sbssq) {
  // Refused names give the same empty result as a missing file, without a log entry.
  if (!PlainName(appCode) || !IsValidTaxNumber(nsrsbh) || !PlainName(sbssq)) return {};
  try {
    return ReadWholeFile(HdxxPath(appCode, nsrsbh, sbssq));
  } catch (const std::exception& e) {
    LogError(std::string("[TCompanyHdxxTool.LoadHdxx]") + e.what());
    return {};
  }
}

bool TCompanyHdxxTool::ReadHdxx(const std::string& xml, int32_t& nsrType, std::string& kinds) {
  // Both outputs are reset first, so a false return leaves no values from an earlier call.
  nsrType = 0;
  kinds.clear();
  if (!IsValidHdxxXml(xml)) return false;
  pugi::xml_document doc;
  doc.load_buffer(xml.data(), xml.size());
  pugi::xml_node root = doc.document_element();
  // Only a direct child of the root counts. A value other than "1" or "2" leaves nsrType at 0, yet
  // the method still returns true.
  std::string type = Trim(root.child("nsrlx").text().as_string());
  if (type == "1") nsrType = kNsrTypeYb;
  if (type == "2") nsrType = kNsrTypeXgm;
  std::vector<std::string> seen;
  for (pugi::xpath_node n : root.select_nodes(".//sbzl")) {
    std::string code = Trim(n.node().attribute("sbzldm").as_string());
    // Skips blank and repeated codes and keeps the order of first appearance: "A", "B", "A" gives
    // "A,B".
    if (code.empty() || std::find(seen.begin(), seen.end(), code) != seen.end()) continue;
    seen.push_back(code);
    if (!kinds.empty()) kinds += ",";
    kinds += code;
  }
  return true;
}

int32_t TCompanyHdxxTool::GetNsrType(const std::string& appCode, const std::string& nsrsbh, bool lookBack,
                                     const std::string& sbssq, std::string& kinds) {
  // The answer for no kinds is a single blank, not an empty text; it stays when no file is found
  // or the file names no kind.
  kinds = " ";
  try {
    // Looking back tries up to four periods, newest first: "202402" goes on to "202401", "202312"
    // and "202311".
    for (int back = 0; back <= (lookBack ? 3 : 0); ++back) {
      std::string period = back == 0 ? sbssq : PeriodMonthsBefore(sbssq, back);
      std::string xml = period.empty() ? std::string() : LoadHdxx(appCode, nsrsbh, period);
      int32_t type = 0;
      std::string found;
      // A file that cannot be parsed is passed over like a missing one. The first readable file
      // ends the search, even when its type is 0.
      if (xml.empty() || !ReadHdxx(xml, type, found)) continue;
      if (!found.empty()) kinds = found;
      return type;
    }
    LogMsgFmt("税号[%s]的核定信息不存在。", nsrsbh);
  } catch (const std::exception& e) {
    LogError(std::string("[TCompanyHdxxTool.GetNsrType]") + e.what());
  }
  return 0;
}

TCompanyType TCompanyHdxxTool::GetCompanyType(const std::string& appCode, const std::string& nsrsbh,
                                              const std::string& sbssq) {
  return RunFrame({.method = "TCompanyHdxxTool.GetCompanyType", .trace = false}, [&]() -> TCompanyType {
    // True only when the stored file settles the type; a file without a known type leaves ctWz and
    // lets the steps below go on.
    auto fromXml = [&](TCompanyType& out) {
      int32_t type = 0;
      std::string kinds;
      if (!ReadHdxx(LoadHdxx(appCode, nsrsbh, sbssq), type, kinds)) return false;
      out = type == kNsrTypeYb ? TCompanyType::ctYb : type == kNsrTypeXgm ? TCompanyType::ctXgm : TCompanyType::ctWz;
      return out != TCompanyType::ctWz;
    };
    TCompanyType type = TCompanyType::ctWz;
    if (fromXml(type)) return type;
    // Downloads only when nothing is stored. A stored file that does not settle the type is not
    // fetched again; the company record decides instead.
    if (LoadHdxx(appCode, nsrsbh, sbssq).empty()) {
      LogMsgFmt("税号[%s]的核定信息不存在。", nsrsbh);
      std::string error;
      if (DownloadHdxx(appCode, nsrsbh, sbssq, error) == 0) {
        if (fromXml(type)) return type;
      } else {
        LogErrorFmt("下载[%s]企业[%s]所属期的核定信息失败：%s", nsrsbh, sbssq, error);
      }
    }
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    ComPtr<IKTRXCompanyInfo> company = list ? list->GetByQYSBH(nsrsbh) : nullptr;
    std::string kind = company ? Trim(company->GetNSRTYPE()) : std::string();
    if (EqualsIgnoreCase(kind, "YB")) return TCompanyType::ctYb;
    if (EqualsIgnoreCase(kind, "XGM")) return TCompanyType::ctXgm;
    return TCompanyType::ctWz;
  }, [](const std::string&) { return TCompanyType::ctWz; });
}

int32_t TCompanyHdxxTool::RunDownload(IKTRXApprovedInfoDownload* downloader, IKTEContext* context,
                                      ITaxApprovedInfo* item, std::string& xml, std::string& error,
                                      const std::string& given) {
  namespace fs = std::filesystem;
  fs::path file = given.empty() ? fs::path(CurrentEnv().TempFolder()) / (MakeUniqueFileName() + ".xml") : fs::path(given);
  // Deletes the temporary file on every way out, exceptions included. With a given path f is
  // empty, so the caller's file stays. The error_code form of remove keeps the destructor from
  // throwing.
  struct Remove {
    fs::path f;
    ~Remove() {
      std::error_code ec;
      if (!f.empty()) fs::remove(f, ec);
    }
  } remove{given.empty() ? file : fs::path()};
  // The downloader learns its target through the context, so the name must be set before Download;
  // it is cleared afterwards so that it does not linger there.
  context->SetHdxxFileName(file.string());
  ComPtr<IErrorInfo> info = CreateErrorInfo();
  int32_t r = downloader->Download(context, item, info.get());
  context->SetHdxxFileName("");
  if (r != 0) {
    info->GetMessage(error);
    if (error.empty()) error = "下载失败。";
    return r;
  }
  xml = ReadWholeFile(file);
  return 0;
}

int32_t TCompanyHdxxTool::DownloadHdxx(const std::string& appCode, const std::string& nsrsbh,
                                       const std::string& sbssq, std::string& error) {
  try {
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    ComPtr<ITaxAgencyServer> server = servers ? servers->GetItemByKey(appCode) : nullptr;
    if (!server) {
      error = Format("子系统[%s]未加载。", appCode);
      return -1;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
    ComPtr<IKTRXCompanyInfo> company = list ? list->GetByQYSBH(nsrsbh) : nullptr;
    if (!company) {
      error = Format("未找到[%s]企业信息。", nsrsbh);
      return -1;
    }
    ComPtr<IDBMechanismList> connections;
    ctx->GetCompanyMechanisms(appCode, nsrsbh, connections);
    ComPtr<IKTEContext> kte = ctx->NewKTEContext("", sbssq, company.get(), connections.get(), "", "");
    ComPtr<IInterface> support;
    server->Support(IKTRXApprovedInfoDownload::kIIDText, kte.get(), support);
    // An empty pointer here means that the sub-application does not offer the download, which is
    // reported as an ordinary failure.
    ComPtr<IKTRXApprovedInfoDownload> downloader = support.As<IKTRXApprovedInfoDownload>();
    if (!downloader) {
      error = Format("子系统[%s]不支持下载核定信息。", appCode);
      return -1;
    }
    // This item serves the download only and is not added to the list here; SaveHdxx finds or adds
    // the list's own entry.
    ComPtr<ITaxApprovedInfo> item = ctx->GetApprovedInfoList()->NewItem();
    item->SetAppCode(appCode);
    item->SetNsrsbh(nsrsbh);
    item->SetSbssq(sbssq);
    std::string xml;
    if (RunDownload(downloader.get(), kte.get(), item.get(), xml, error) != 0) return -1;
    // A return of 0 is not enough: the item must have been marked as saved during the download,
    // since nothing here sets that, and the text must have exactly one root element. Otherwise
    // nothing is stored.
    if (!item->GetSaved() || !IsValidHdxxXml(xml)) {
      error = "下载的核定信息无效。";
      return -1;
    }
    // The "[]" only reaches SaveHdxx's debug log; the kinds are read from the XML itself later on.
    if (SaveHdxx(appCode, nsrsbh, "[]", xml, sbssq) != 0) {
      error = "保存核定信息失败。";
      return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    error = e.what();
    LogError(std::string("[TCompanyHdxxTool.DownloadHdxx]") + e.what());
    return -1;
  }
}

}  // namespace ktrx
