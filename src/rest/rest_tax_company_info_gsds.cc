/*
 * Answers GET requests for one company's tax registration details. Each service finds the company
 * by the tax number in the query, reads selected fields from its record by index and sends them as
 * a JSON object with status 200 and a success message. The national-tax service first makes sure
 * both dictionaries are in memory, then uses them to turn two of its codes into names. A number
 * with no company gets status 0 and a message, while an empty one leaves the handler without
 * setting an answer.
 */
#include "rest/rest_tax_company_info_gsds.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/plat_company_manager.h"
#include "rest/rest_util.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

// The national-tax and local-tax fields by their index in the host's records.
std::string GSField(IKTRXCompanyInfo* c, size_t index) { return c->GSInfo(kCompanyGSFields[index].name); }
std::string DSField(IKTRXCompanyInfo* c, size_t index) { return c->DSInfo(kCompanyDSFields[index].name); }

ComPtr<IKTRXCompanyInfo> CompanyOf(const std::string& nsrsbh) {
  return GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
}

void AnswerDone(IRestfulResponse* response, const Json& value) {
  // The data goes in first and the message second; the client finds both in the same reply.
  AnswerJsonValue(response, 200, value);
  response->AnswerMessage(200, "处理成功！");
}

}  // namespace

std::string LookupCode(const pugi::xml_document& doc, const std::string& kind, const std::string& code) {
  // A missing kind gives pugixml's null node, whose child range is empty, so the loop is skipped
  // and the code comes back.
  pugi::xml_node node = doc.document_element().child(kind.c_str());
  // The tag name of an item does not matter and the first matching dm wins. An item without mc
  // yields an empty string, not the code.
  for (pugi::xml_node item : node.children())
    if (item.type() == pugi::node_element && code == item.attribute("dm").value()) return item.attribute("mc").value();
  return code;
}

bool TRestTaxCompanyInfoGS::Ensure(pugi::xml_document& doc, bool& loaded, const char* file,
                                   IRestfulResponse* response) {
  if (loaded) return true;
  std::string path = GetAppContext()->GetAppInfo()->GetConfigPath() + file;
  std::error_code ec;
  // With the error_code overload a failed file query throws nothing and is answered as a missing
  // file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    response->AnswerFormat(500, "系统编码字典文件[%s]不存在!", MakeFormatArgs(path));
    return false;
  }
  pugi::xml_parse_result r = doc.load_file(path.c_str());
  // A parse failure leaves by exception, unlike a missing file. The flag is still false in both
  // cases, so the next call tries the file again.
  if (!r) throw std::runtime_error("系统编码字典文件[" + path + "]解析失败：" + r.description());
  loaded = true;
  return true;
}

void TRestTaxCompanyInfoGS::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfoGS.DoGet", response, [&] {
    // The dictionaries come before the parameter check, so a missing file is answered with 500
    // even when gsinfo is absent.
    if (!Ensure(hydm_, hydm_loaded_, "hydm.xml", response)) return;
    if (!Ensure(sysBmzd_, sysBmzd_loaded_, "sysBmzd.xml", response)) return;
    std::string sh = request->GetParam("gsinfo");
    if (sh.empty()) return;
    ComPtr<IKTRXCompanyInfo> c = CompanyOf(sh);
    if (!c) {
      response->AnswerMessage(0, "没有找到对应企业国税信息！");
      return;
    }
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of the members in the reply.
    Json o = Json::object();
    o["GSIDX_NSRSBH"] = GSField(c.get(), 0);
    o["GSIDX_NSRBM"] = GSField(c.get(), 1);
    // With the tests' dictionary "173" becomes "私营有限责任公司", while "999", which it lacks, stays
    // "999".
    o["GSIDX_DJZCLX_DM"] = LookupCode(sysBmzd_, "djzclx", GSField(c.get(), 10));
    o["GSIDX_NSRLX"] = GSField(c.get(), 14);
    o["GSIDX_SSHY"] = LookupCode(hydm_, "hyxx", GSField(c.get(), 8));
    // This field already holds a name (the tests store it as QYLXMC), so it needs no dictionary
    // despite the member's DM ending.
    o["GSIDX_QYLXDM"] = GSField(c.get(), 33);
    o["GSIDX_NSRZT"] = GSField(c.get(), 11);
    o["GSIDX_SSSWJG_DM"] = GSField(c.get(), 16);
    // Only the exact text "0" gives "否"; an empty field gives "是" like every other value.
    o["GSIDX_JKBZ"] = GSField(c.get(), 19) == "0" ? "否" : "是";
    o["GSIDX_SSDLJG"] = GSField(c.get(), 18);
    o["GSIDX_KHYH"] = GSField(c.get(), 12);
    o["GSIDX_YHZH"] = GSField(c.get(), 13);
    o["GSIDX_JBZH"] = GSField(c.get(), 29);
    o["GSIDX_FLZSH"] = GSField(c.get(), 30);
    AnswerDone(response, o);
  });
}

void TRestTaxCompanyInfoDS::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfoDS.DoGet", response, [&] {
    std::string sh = request->GetParam("dsinfo");
    if (sh.empty()) return;
    ComPtr<IKTRXCompanyInfo> c = CompanyOf(sh);
    if (!c) {
      response->AnswerMessage(0, "没有找到对应企业地税信息！");
      return;
    }
    AnswerDone(response, {{"GSIDX_YYDZ", DSField(c.get(), 7)}, {"GSIDX_YZBM", DSField(c.get(), 5)}});
  });
}

}  // namespace ktrx
