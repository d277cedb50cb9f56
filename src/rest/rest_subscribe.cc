/*
 * Passes the page's subscription requests on to a remote HTTP service and reshapes its replies. A
 * verb first calls the base class, then runs one of the functions here inside SubscribeVerb, which
 * turns a result into a 200 with JSON and a failure or exception into a 500. Those functions post
 * a form through PostForm and return true with result filled, or false, with reason set where one
 * is known. GetBatchList stands apart: it asks about all companies of the application at once and
 * reports through its two output strings.
 */
#include "rest/rest_subscribe.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "net/http_clients.h"
#include "rest/rest_util.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

// Every call names the subscription service's area.
constexpr const char* kAreaId = "1300";
// Announced by the info, delete, business list and batch calls. Save and update use kForm, which
// names no charset; FormBody builds the body the same way for both.
constexpr const char* kFormGbk = "application/x-www-form-urlencoded;charset=GBK";
constexpr const char* kForm = "application/x-www-form-urlencoded;";
constexpr const char* kSuccessCode = "00000000";

using Fields = std::vector<std::pair<std::string, std::string>>;

// The form body: name=value pairs joined with "&", each value percent-encoded so
// that no value adds or changes a field.
std::string FormBody(const Fields& fields) {
  // Names are written as they are and must need no encoding. For example nsrsbh "A&B" with areaId
  // "1300" gives "nsrsbh=A%26B&areaId=1300".
  std::string body;
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + UrlEncode(value);
  return body;
}

// Posts the form to base + path; the reply text, or HttpClientError.
std::string PostForm(const std::string& base, const std::string& path, const char* contentType, const Fields& fields) {
  // The address is a setting of the agency; there is no built-in one.
  if (base.empty()) throw HttpClientError("订阅服务地址未配置（系统配置WEBHOST的SubscribeHost）。");
  // A new client for each call, so no header or connection state is shared between requests.
  ComPtr<ISimpleHttpClient> client = NewHttpClient();
  client->ClearHeaders();
  client->AddHeader("Content-Type", contentType);
  std::string reply;
  client->Post(base + path, FormBody(fields), reply);
  return reply;
}

// Reads a member as text whatever its JSON type: the string "6" and the number 6 both give "6", an
// empty array gives "[]", and a missing or null member gives "". If o is not an object, find
// reports no match and the result is "" too.
std::string Text(const Json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A reply's head.code is the success code; reason: the head's msg otherwise.
bool HeadSucceeded(const std::string& reply, std::string& reason) {
  // Parsing without exceptions turns invalid text into a discarded value, which is not an object
  // and so fails the next test. In that case, and when head or code is missing, reason keeps what
  // the caller had in it.
  Json r = Json::parse(reply, nullptr, false);
  if (!r.is_object() || !r.contains("head") || !r["head"].is_object() || !r["head"].contains("code")) return false;
  if (Text(r["head"], "code") == kSuccessCode) return true;
  reason = Text(r["head"], "msg");
  return false;
}

// The page's answer: the text read and written again as compact JSON with
// non-ASCII characters escaped; throws when the text is not JSON.
std::string PageJson(const std::string& text) { return Json::parse(text).dump(-1, ' ', true); }

}  // namespace

std::string SubscribeBase() {
  std::string base = SysConfigValue("WEBHOST", "SubscribeHost");
  // Paths such as "subscribe/info" are appended directly, so the base must end in a slash. An
  // empty setting stays empty; a lone "/" would get past PostForm's check for a missing address.
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// Gives true whenever the service sent a usable reply, including one that reports its own error.
// HttpClientError becomes reason; other exceptions pass through to SubscribeVerb, which answers
// with its fixed text.
bool GetSubscribeInfo(const std::string& base, const std::string& nsrsbh, const std::string& areaId,
                      std::string& result, std::string& reason) {
  try {
    std::string reply = PostForm(base, "subscribe/info", kFormGbk, {{"nsrsbh", nsrsbh}, {"areaId", areaId}});
    Json r = Json::parse(reply, nullptr, false);
    result.clear();
    if (!r.is_object() || !r.contains("head") || !r["head"].is_object() || !r["head"].contains("msg")) {
      reason = "返回信息不正确";
      return false;
    }
    // Judged by the head's msg, not by its code. Any other message hands the raw reply to the page
    // as a result, so the page sees the service's own head.
    if (Text(r["head"], "msg") != "成功") {
      result = reply;
      return true;
    }
    if (!r.contains("body")) {
      reason = "返回信息不正确";
      return false;
    }
    const Json& body = r["body"];
    // No subscription may come as an empty array or as the string "[]"; both become "[]".
    if (Text(r, "body") == "[]" || (body.is_array() && body.empty())) {
      result = "[]";
      return true;
    }
    // Renames the members for the page, all as strings: a bizList of [6] arrives as "list":"[6]",
    // JSON text inside a string. Members the body lacks become "".
    Json o = {{"lxr", Text(body, "userName")}, {"mobile", Text(body, "mobile")}, {"list", Text(body, "bizList")}};
    result = o.dump();
    return true;
  } catch (const HttpClientError& e) {
    reason = e.what();
    return false;
  }
}

namespace {

// Save and update differ in the path alone. result holds the raw reply even when false is
// returned; a true return means it has already parsed as JSON, which PageJson relies on.
bool SaveOrUpdate(const char* path, const std::string& base, const std::string& nsrsbh, const std::string& mobile,
                  const std::string& userName, const std::string& areaId, const std::string& bizList,
                  std::string& result, std::string& reason) {
  try {
    result = PostForm(base, path, kForm,
                      {{"nsrsbh", nsrsbh}, {"mobile", mobile}, {"userName", userName}, {"areaId", areaId},
                       {"bizList", bizList}});
    return HeadSucceeded(result, reason);
  } catch (const HttpClientError& e) {
    reason = e.what();
    return false;
  }
}

}  // namespace

bool SaveSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& mobile,
                   const std::string& userName, const std::string& areaId, const std::string& bizList,
                   std::string& result, std::string& reason) {
  return SaveOrUpdate("subscribe/save", base, nsrsbh, mobile, userName, areaId, bizList, result, reason);
}

bool UpdateSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& mobile,
                     const std::string& userName, const std::string& areaId, const std::string& bizList,
                     std::string& result, std::string& reason) {
  return SaveOrUpdate("subscribe/update", base, nsrsbh, mobile, userName, areaId, bizList, result, reason);
}

// The reply's head is checked as for a save: an empty or "[]" reply, or one
// without a successful head, is a failure.
bool DeleteSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& areaId,
                     std::string& result, std::string& reason) {
  try {
    result = PostForm(base, "subscribe/delete", kFormGbk, {{"nsrsbh", nsrsbh}, {"areaId", areaId}});
    // Returns without setting reason, so the page gets the verb's failure text with nothing after
    // it.
    if (result.empty() || result == "[]") return false;
    return HeadSucceeded(result, reason);
  } catch (const HttpClientError& e) {
    reason = e.what();
    return false;
  }
}

// Offers the page the entries whose bizId is 6, as number or string:
// {"bizId":6,"bizName":"A","bizMsg":"B"} becomes {"id":"6","yw":"A","sm":"B"}. A reply that is
// JSON but no array gives "[]" and counts as success.
bool GetBusinessList(const std::string& base, const std::string& areaId, std::string& result, std::string& reason) {
  try {
    // Throws on text that is not JSON. The handler below does not take that exception, so the verb
    // answers with its exception text instead of its failure text.
    Json r = Json::parse(PostForm(base, "subscribe/getbusinessinfolist", kFormGbk, {{"areaId", areaId}}));
    Json out = Json::array();
    if (r.is_array())
      for (const Json& e : r)
        if (e.is_object() && Text(e, "bizId") == "6")
          out.push_back({{"id", Text(e, "bizId")}, {"yw", Text(e, "bizName")}, {"sm", Text(e, "bizMsg")}});
    result = out.dump();
    return true;
  } catch (const HttpClientError& e) {
    reason = e.what();
    return false;
  }
}

// Builds an object from company number to subscribed or not. Companies A and B are sent as "A,B";
// if the reply's body lists B, json becomes {"A":false,"B":true}. There is no return value: a
// failure shows in reason, which is left alone on success.
void GetBatchList(std::string& reason, std::string& json) {
  MethodTrace trace("TRestSubscribe.GetBatchList");
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  std::string numbers;
  Json marks = Json::object();
  for (int32_t i = 0; i < list->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = list->Items(i);
    if (!c) continue;
    numbers += (numbers.empty() ? "" : ",") + c->GetQYSBH();
    // Every company starts as false, so one the service does not mention still appears in the
    // result.
    marks[c->GetQYSBH()] = false;
  }
  std::string reply;
  try {
    reply = PostForm(SubscribeBase(), "subscribe/infos", kFormGbk, {{"nsrsbh", numbers}, {"areaId", kAreaId}});
    if (!reply.empty()) {
      Json r = Json::parse(reply);
      if (r.is_object() && r.contains("body") && r["body"].is_array())
        for (const Json& e : r["body"])
          if (e.is_object()) marks[Text(e, "nsrsbh")] = true;
    }
  } catch (const std::exception& e) {
    LogError(std::string("[TRestSubscribe.GetBatchList]") + e.what());
    reason = "获取失败";
  }
  // Outside the try, so json is written after a failure too, with the marks set up to then.
  json = marks.dump();
}

namespace {

// The verbs' frame: the base's 403 first, then the work; failures and exceptions
// answer 500 with the verb's texts.
template <class F>
void SubscribeVerb(const char* verb, IRestfulResponse* response, const char* failure, const char* exception, F body) {
  std::string qualified = std::string("TRestSubscribe.") + verb;
  // Two ways to a 500: a body returning false answers with failure plus its reason, and an
  // exception answers with the fixed text, its own message being ignored. PageJson runs inside the
  // frame, so a result that is not JSON takes the second way.
  RunFrame({.method = qualified}, [&] {
    std::string result, reason;
    if (body(result, reason))
      response->AnswerText(200, PageJson(result));
    else
      response->AnswerMessage(500, failure + reason);
  }, [&](const std::string&) { response->AnswerMessage(500, exception); });
}

}  // namespace

void TRestSubscribe::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  // The base answers first and the verb's answer follows. With a type other than "list" or "info",
  // compared with case, the base's answer stands.
  TRestfulService::DoGet(request, response);
  std::string type = request->GetParam("type");
  if (type == "list")
    SubscribeVerb("DoGet", response, "获取可订阅业务信息列表失败。", "获取企业订阅信息失败。",
                  [&](std::string& result, std::string& reason) {
                    return GetBusinessList(SubscribeBase(), kAreaId, result, reason);
                  });
  if (type == "info")
    SubscribeVerb("DoGet", response, "获取企业订阅信息失败。", "获取企业订阅信息失败。",
                  [&](std::string& result, std::string& reason) {
                    return GetSubscribeInfo(SubscribeBase(), request->GetParam("nsrsbh"), kAreaId, result, reason)
                              ; 
                  });
}

void TRestSubscribe::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPost(request, response);
  SubscribeVerb("DoPost", response, "新增企业订阅信息失败。", "新增企业订阅信息失败。",
                [&](std::string& result, std::string& reason) {
                  // The page's "lxr" is sent as userName and its "list" as bizList, the reverse of
                  // the renaming in GetSubscribeInfo. The parameters are passed on unchecked, and
                  // the area is fixed.
                  return SaveSubscribe(SubscribeBase(), request->GetParam("nsrsbh"), request->GetParam("mobile"),
                                       request->GetParam("lxr"), kAreaId, request->GetParam("list"), result, reason);
                });
}

void TRestSubscribe::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPut(request, response);
  SubscribeVerb("DoPut", response, "修改企业订阅信息失败。", "修改企业订阅信息失败。",
                [&](std::string& result, std::string& reason) {
                  return UpdateSubscribe(SubscribeBase(), request->GetParam("nsrsbh"), request->GetParam("mobile"),
                                         request->GetParam("lxr"), kAreaId, request->GetParam("list"), result, reason);
                });
}

void TRestSubscribe::DoDelete(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoDelete(request, response);
  SubscribeVerb("DoDelete", response, "企业退订失败。", "企业退订失败。",
                [&](std::string& result, std::string& reason) {
                  // The company number and the fixed area identify what is removed; no single
                  // business can be chosen here.
                  return DeleteSubscribe(SubscribeBase(), request->GetParam("nsrsbh"), kAreaId, result, reason);
                });
}

}  // namespace ktrx
