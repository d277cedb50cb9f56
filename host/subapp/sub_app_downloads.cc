#include "host/subapp/sub_app_downloads.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/host.h"
#include "ktrx/app_context.h"
#include "ktrx/error_info.h"
#include "ktrx/info_lists.h"
#include "ktrx/tax_downloads.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

std::string DownloadUrl(const std::string& code) {
  return IniFile::Load(HostEnv::Get().SubAppPath(code) + "TaxAgencyServer.ini").Read("Download", "Url", "");
}

// The scheme, host and port of a base address, and the path under it.
struct Target {
  std::string origin, path;
};
Target Split(const std::string& url) {
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash == std::string::npos) return {url, ""};
  return {url.substr(0, slash), url.substr(slash)};
}

// A client of the service at url's origin; path receives the path under it.
std::unique_ptr<httplib::Client> ClientFor(const std::string& url, std::string& path) {
  Target t = Split(url);
  path = t.path;
  auto client = std::make_unique<httplib::Client>(t.origin);
  client->set_connection_timeout(5);
  client->set_read_timeout(30);
  return client;
}

int32_t Fail(IErrorInfo* error, const std::string& message) {
  if (error) error->SetError(-1, message);
  return -1;
}

class TApprovedInfoDownload : public Implements<ComObject, IKTRXApprovedInfoDownload> {
 public:
  explicit TApprovedInfoDownload(std::string code) : code_(std::move(code)) {}
  int32_t Download(IKTEContext* context, ITaxApprovedInfo* item, IErrorInfo* error) override {
    if (!context || !item) return Fail(error, "参数不能为空。");
    // Items already in the context's file (the regional download) are taken as
    // they are.
    std::string given = context->GetHdxxFileName();
    std::error_code ec;
    if (!given.empty() && std::filesystem::file_size(given, ec) > 0 && !ec) {
      item->SetSaved(true);
      return 0;
    }
    std::string url = DownloadUrl(code_);
    if (url.empty()) return Fail(error, "未配置核定信息下载地址。");
    std::string path;
    auto client = ClientFor(url, path);
    httplib::Params params{{"nsrsbh", item->GetNsrsbh()}, {"sbssq", item->GetSbssq()}};
    auto res = client->Get(path + "/hdxx/download", params, httplib::Headers{});
    if (!res) return Fail(error, "连接核定信息下载服务失败：" + httplib::to_string(res.error()));
    if (res->status != 200) return Fail(error, res->body.empty() ? "下载核定信息失败。" : res->body);
    std::string file = context->GetHdxxFileName();
    if (!file.empty()) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << res->body;
      if (!out) return Fail(error, "写入核定信息文件失败。");
    }
    item->SetSaved(true);
    return 0;
  }

 private:
  std::string code_;
};

class TCBSQKDownload : public Implements<ComObject, IKTRXCBSQKDownload> {
 public:
  explicit TCBSQKDownload(std::string code) : code_(std::move(code)) {}
  int32_t Download(IKTEContext* context, ITaxCBSQKInfoList* list, IErrorInfo* error) override {
    if (!context || !list) return Fail(error, "参数不能为空。");
    std::string url = DownloadUrl(code_);
    if (url.empty()) return Fail(error, "未配置抄税清卡信息下载地址。");
    nlohmann::json body{{"sssq", context->GetSbssq()}, {"nsrsbhs", nlohmann::json::array()}};
    for (int32_t i = 0; i < list->Count(); ++i)
      if (ComPtr<ITaxCBSQKInfo> it = list->Items(i)) body["nsrsbhs"].push_back({{"nsrsbh", it->GetNsrsbh()}});
    std::string path;
    auto client = ClientFor(url, path);
    auto res = client->Post(path + "/cbqk/download", body.dump(), "application/json;charset=UTF-8");
    if (!res) return Fail(error, "连接抄税清卡信息下载服务失败：" + httplib::to_string(res.error()));
    if (res->status != 200) return Fail(error, "下载抄税清卡信息失败,Http StatusCode=" + std::to_string(res->status));
    nlohmann::json reply = nlohmann::json::parse(res->body, nullptr, false);
    if (!reply.is_object()) return Fail(error, "抄税清卡信息报文无效。");
    if (reply.value("code", "") != "0000") return Fail(error, reply.value("message", "下载抄税清卡信息失败。"));
    if (!reply.contains("fkxx") || !reply["fkxx"].is_array()) return 0;
    for (const auto& f : reply["fkxx"]) {
      if (!f.is_object()) continue;
      ComPtr<ITaxCBSQKInfo> it = list->FindItem(f.value("nsrsbh", ""), context->GetSbssq());
      if (!it) continue;
      if (f.contains("cszt")) it->SetCszt(f.value("cszt", ""));
      if (f.contains("csztmc")) it->SetCsztmc(f.value("csztmc", ""));
      if (f.contains("qkzt")) it->SetQkzt(f.value("qkzt", ""));
      if (f.contains("qkztmc")) it->SetQkztmc(f.value("qkztmc", ""));
    }
    return 0;
  }

 private:
  std::string code_;
};

}  // namespace

ComPtr<IInterface> NewDownloadSupport(const std::string& appCode, const std::string& iid) {
  IniFile ini = IniFile::Load(HostEnv::Get().SubAppPath(appCode) + "TaxAgencyServer.ini");
  // Without the service's address the sub-system downloads nothing.
  if (ini.Read("Download", "Service", "1") == "0" || ini.Read("Download", "Url", "").empty()) return nullptr;
  if (EqualsIgnoreCase(iid, IKTRXApprovedInfoDownload::kIIDText))
    return MakeComAs<IKTRXApprovedInfoDownload, TApprovedInfoDownload>(appCode).As<IInterface>();
  if (EqualsIgnoreCase(iid, IKTRXCBSQKDownload::kIIDText))
    return MakeComAs<IKTRXCBSQKDownload, TCBSQKDownload>(appCode).As<IInterface>();
  return nullptr;
}

}  // namespace ktrx::host
