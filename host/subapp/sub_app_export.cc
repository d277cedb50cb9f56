#include "host/subapp/sub_app_export.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "host/host.h"
#include "host/subapp/sub_app_servers.h"
#include "ktrx/declare_info.h"
#include "ktrx/error_info.h"
#include "ktrx/tax_agency_server.h"
#include "util/ini_file.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

namespace fs = std::filesystem;

IniFile OutputIni(const std::string& code) {
  return IniFile::Load(HostEnv::Get().SubAppPath(code) + "ReportOutput.ini");
}

// A file name without a folder part.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void AppendLine(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line << "\n";
}

// The configured failure of a report form: its code, 0 when it does not fail.
int32_t ConfiguredFailure(const std::string& code, ITaxDeclareReportInfoV3* report, IErrorInfo* error) {
  IniFile ini = OutputIni(code);
  std::string section = "Report." + report->GetCODE();
  int32_t rc = std::atoi(ini.Read(section, "Code", "0").c_str());
  if (rc != 0 && error) error->SetError(rc, ini.Read(section, "Message", "报表处理失败"));
  return rc;
}

class TSubAppReportExporter : public Implements<ComObject, IKTRXReportExporter> {
 public:
  explicit TSubAppReportExporter(std::string code) : code_(std::move(code)) {}

  int32_t ExportReport(const std::string& folder, IKTEContext*, IErrorInfo* error,
                       ITaxDeclareReportInfoV3* report) override {
    if (!report) return -1;
    if (int32_t rc = ConfiguredFailure(code_, report, error)) return rc;
    if (!IsPlainName(report->GetCODE())) {
      if (error) error->SetError(-1, "报表代码无效：" + report->GetCODE());
      return -1;
    }
    std::ofstream out(folder + report->GetCODE() + ".txt", std::ios::binary | std::ios::trunc);
    out << "NSRSBH=" << report->GetNSRSBH() << "\nSBSSQ=" << report->GetSBSSQ() << "\nAPPCODE="
        << report->GetAPPCODE() << "\nSBZLDM=" << report->GetSBZLDM() << "\nCODE=" << report->GetCODE()
        << "\nNAME=" << report->GetNAME() << "\nSFKB=" << (report->GetSFKB() ? 1 : 0) << "\n";
    out.close();
    if (!out) {
      if (error) error->SetError(-1, "报表文件写入失败：" + folder + report->GetCODE() + ".txt");
      return -1;
    }
    return 0;
  }

 private:
  std::string code_;
};

class TSubAppReportPrinter : public Implements<ComObject, IKTRXReportPrinter> {
 public:
  explicit TSubAppReportPrinter(std::string code) : code_(std::move(code)) {}

  int32_t PrintReport(IKTEContext*, ITaxDeclareReportInfoV3* report, IErrorInfo* error) override {
    if (!report) return -1;
    if (int32_t rc = ConfiguredFailure(code_, report, error)) return rc;
    std::string folder = SubAppOutputFolder(code_);
    AppendLine(folder + "Printed.log", report->GetNSRSBH() + "|" + report->GetSBSSQ() + "|" + report->GetSBZLDM() +
                                           "|" + report->GetCODE() + "|" + report->GetNAME());
    return 0;
  }

 private:
  std::string code_;
};

// The comparison result file's JSON from the settings of one send.
std::string ComparisonText(const IniFile& ini, const std::string& section) {
  auto value = [&](const std::string& key, const std::string& def) {
    return ini.Read(section, key, ini.Read("Send", key, def));
  };
  std::string raw = value("OutText", "");
  if (!raw.empty()) return raw;
  nlohmann::ordered_json j;
  j["PbbdXx"] = {{"bdzt", value("bdzt", "1")}, {"bdjg", value("bdjg", "1")}};
  j["PbbdMxs"] = nlohmann::ordered_json::array();
  for (const std::string& item : SplitToList(value("Rules", "一般项目比对:Y"), ",")) {
    size_t colon = item.rfind(':');
    if (colon == std::string::npos) continue;
    j["PbbdMxs"].push_back({{"bdgz", item.substr(0, colon)}, {"bdjg", item.substr(colon + 1)}});
  }
  return j.dump();
}

int32_t SendReports(std::string& params) {
  if (!HostEnv::IsOpen()) return -1;
  std::string folder = SubAppOutputFolder("56");
  std::string nsrsbh = ReadParamText(params, "nsrsbh");
  AppendLine(folder + "Sent.log", params);
  IniFile ini = IniFile::Load(HostEnv::Get().SubAppPath("56") + "SendReports.ini");
  std::string section = "Company." + nsrsbh;
  auto value = [&](const std::string& key, const std::string& def) {
    return ini.Read(section, key, ini.Read("Send", key, def));
  };
  std::string fsbz = value("fsbz", "1");
  std::string out;
  WriteParamText(out, "fsbz", fsbz);
  if (fsbz == "1") {
    std::string name = value("OutFile", nsrsbh + "_pbbd.json");
    if (IsPlainName(name) && value("WriteOutFile", "1") != "0") {
      std::ofstream f(folder + name, std::ios::binary | std::ios::trunc);
      f << ComparisonText(ini, section);
    } else if (IsPlainName(name)) {
      std::error_code ec;
      fs::remove(folder + name, ec);  // no result of an earlier send stays behind
    }
    WriteParamText(out, "outfile", IsPlainName(name) ? folder + name : name);
  } else {
    std::string name = value("ErrorFile", nsrsbh + "_error.txt");
    if (IsPlainName(name)) {
      std::ofstream f(folder + name, std::ios::binary | std::ios::trunc);
      f << value("Error", "");
    }
    WriteParamText(out, "errorfile", IsPlainName(name) ? folder + name : name);
  }
  params = out;
  return 0;
}

struct Registration {
  Registration() {
    RegisterSubAppSupport(IKTRXReportExporter::kIIDText, [](const std::string& code, IKTEContext*) {
      if (OutputIni(code).Read("Exporter", "Available", "1") == "0") return ComPtr<IInterface>();
      return MakeComAs<IInterface, TSubAppReportExporter>(code);
    });
    RegisterSubAppSupport(IKTRXReportPrinter::kIIDText, [](const std::string& code, IKTEContext*) {
      if (OutputIni(code).Read("Printer", "Available", "1") == "0") return ComPtr<IInterface>();
      return MakeComAs<IInterface, TSubAppReportPrinter>(code);
    });
    RegisterFunction("56", kSendReportsFunc, SendReports);
  }
} g_registration;

}  // namespace

std::string SubAppOutputFolder(const std::string& code) {
  if (!HostEnv::IsOpen()) return {};
  std::string folder = HostEnv::Get().SubAppPath(code);
  if (folder.empty()) return {};
  folder += "Output/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

}  // namespace ktrx::host
