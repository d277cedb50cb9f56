// The declaration sub-applications' invoice intake: function "56804-06" of "56" and
// "67045-01-01" of "67" take the data file of a company's invoices of a month
// (parameters kpny, nsrsbh, dataxml) and answer the sub-application's verdict from
// files in its folder:
//   fpflag    "1" or "2" taken, "3" opening data missing, other: refused (default "1")
//   errormsg  the reason of a refusal
//   result    a whole number: the function's result when not 0 (default 0)
// A taken file is kept as "Fpdata/<nsrsbh>_<kpny>.xml" in the folder.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "host/host.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return Trim(ss.str());
}

int32_t Fail(std::string& params, const std::string& message) {
  params = "ResultMsgStr=" + EncodeParamValue(message);
  return -1;
}

int32_t TakeInvoices(const std::string& appCode, std::string& params) {
  if (!HostEnv::IsOpen()) return Fail(params, "主程序未打开");
  std::string folder = HostEnv::Get().SubAppPath(appCode);
  if (folder.empty()) return Fail(params, "子系统[" + appCode + "]未配置");
  std::string kpny = ReadParamText(params, "kpny"), nsrsbh = ReadParamText(params, "nsrsbh"),
              file = ReadParamText(params, "dataxml");
  pugi::xml_document doc;
  if (file.empty() || !doc.load_file(file.c_str()) || !doc.child("fpdata"))
    return Fail(params, "发票数据文件[" + file + "]无法读取");
  if (!IsValidTaxNumber(nsrsbh) || kpny.size() != 6 || kpny.find_first_not_of("0123456789") != std::string::npos)
    return Fail(params, "参数错误");
  std::string result = FileText(fs::path(folder) / "result");
  if (!result.empty() && result != "0") return Fail(params, "申报系统拒绝发票数据(" + result + ")");
  fs::create_directories(fs::path(folder) / "Fpdata");
  fs::copy_file(file, fs::path(folder) / "Fpdata" / (nsrsbh + "_" + kpny + ".xml"), fs::copy_options::overwrite_existing);
  std::string flag = fs::exists(fs::path(folder) / "fpflag") ? FileText(fs::path(folder) / "fpflag") : "1";
  WriteParamText(params, "fpflag", flag);
  WriteParamText(params, "errormsg", FileText(fs::path(folder) / "errormsg"));
  return 0;
}

struct Registration {
  Registration() {
    RegisterFunction("56", "56804-06", [](std::string& params) { return TakeInvoices("56", params); });
    RegisterFunction("67", "67045-01-01", [](std::string& params) { return TakeInvoices("67", params); });
  }
} g_registration;

}  // namespace
}  // namespace ktrx::host
