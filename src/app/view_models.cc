#include "app/view_models.h"

#include <map>

#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx {

using Json = nlohmann::ordered_json;

ViewProperties ExtendProperties(const ViewProperties& base, ViewProperties own) {
  ViewProperties all = base;
  all.insert(all.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return all;
}

namespace {

// "name=value;name=value": lower-case key -> the name to write instead.
std::map<std::string, std::string> ParseFieldMap(const std::string& text) {
  std::map<std::string, std::string> map;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    std::string entry = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) map.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return map;
}

Json ToJsonWith(const TViewDataModel& object, const std::map<std::string, std::string>& map);

Json CollectionWith(const TViewDataModels& c, const std::map<std::string, std::string>& map) {
  Json array = Json::array();
  for (int32_t i = 0; i < c.Count(); ++i) array.push_back(ToJsonWith(*c.Item(i), map));
  return array;
}

Json ToJsonWith(const TViewDataModel& object, const std::map<std::string, std::string>& map) {
  Json out = Json::object();
  for (const ViewProperty& p : object.Properties()) {
    std::string key = AsciiLower(p.name);
    if (auto it = map.find(key); it != map.end()) key = it->second;
    ViewValue v = p.read(object);
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            // an empty object property is left out
          } else if constexpr (std::is_same_v<T, const TViewDataModel*>) {
            if (value) out[key] = ToJsonWith(*value, map);
          } else if constexpr (std::is_same_v<T, const TViewDataModels*>) {
            if (value) out[key] = CollectionWith(*value, map);
          } else {
            out[key] = value;
          }
        },
        v);
  }
  return out;
}

}  // namespace

std::string JsonText(const Json& value) { return DumpJson(value, true); }

Json ObjectToJsonValue(const TViewDataModel& object, const std::string& fieldMap) {
  return ToJsonWith(object, ParseFieldMap(fieldMap));
}

std::string ObjectToJson(const TViewDataModel& object, const std::string& fieldMap) {
  return JsonText(ObjectToJsonValue(object, fieldMap));
}

Json CollectionToJsonValue(const TViewDataModels& collection, const std::string& fieldMap) {
  return CollectionWith(collection, ParseFieldMap(fieldMap));
}

const ViewProperties& TViewDataModel::Properties() const {
  static const ViewProperties none;
  return none;
}

std::string TViewDataModel::ToJson(const std::string& fieldMap) const { return ObjectToJson(*this, fieldMap); }

TViewDataModel* TViewDataModels::Add() {
  items_.push_back(factory_());
  return items_.back().get();
}

std::string TViewDataModels::ToJson(const std::string& fieldMap) const {
  std::string text = "[";
  for (int32_t i = 0; i < Count(); ++i) {
    if (i > 0) text += ", ";
    text += Item(i)->ToJson(fieldMap);
  }
  return text + "]";
}

// The view classes.

const ViewProperties& TViewRptInfo::Properties() const {
  using C = TViewRptInfo;
  static const ViewProperties props = {ViewProp("rptcode", &C::rptcode), ViewProp("rptname", &C::rptname)};
  return props;
}

TViewCompanySbInfo::TViewCompanySbInfo() : reportlistdata(TViewDataModels::Of<TViewRptInfo>("Default")) {}

const ViewProperties& TViewCompanySbInfo::Properties() const {
  using C = TViewCompanySbInfo;
  static const ViewProperties props = {
      ViewProp("appcode", &C::appcode),     ViewProp("nsrsbh", &C::nsrsbh),
      ViewProp("qymc", &C::qymc),           ViewProp("ssq", &C::ssq),
      ViewProp("sbzldm", &C::sbzldm),       ViewProp("sbzlmc", &C::sbzlmc),
      ViewProp("sbztdm", &C::sbztdm),       ViewProp("sbztmc", &C::sbztmc),
      ViewProp("sbzt_ktrx", &C::sbzt_ktrx), ViewProp("sbfkzt", &C::sbfkzt),
      ViewProp("sbfksj", &C::sbfksj),       ViewProp("sbsj", &C::sbsj),
      ViewProp("reportlistdata", &C::reportlistdata),
      ViewProp("sorter", &C::sorter),       ViewProp("enter", &C::enter),
      ViewProp("subappauthdate", &C::subappauthdate), ViewProp("ktrxauthdate", &C::ktrxauthdate),
      ViewProp("funcparams", &C::funcparams), ViewProp("sfhy", &C::sfhy)};
  return props;
}

void TViewCompanySbInfo::Assign(const TViewCompanySbInfo& s) {
  if (&s == this) return;
  appcode = s.appcode, nsrsbh = s.nsrsbh, qymc = s.qymc, ssq = s.ssq, sbzldm = s.sbzldm, sbzlmc = s.sbzlmc;
  sbztdm = s.sbztdm, sbztmc = s.sbztmc, sbzt_ktrx = s.sbzt_ktrx, sbfkzt = s.sbfkzt, sbfksj = s.sbfksj, sbsj = s.sbsj;
  sorter = s.sorter, enter = s.enter, subappauthdate = s.subappauthdate, ktrxauthdate = s.ktrxauthdate;
  funcparams = s.funcparams, sfhy = s.sfhy;
  reportlistdata.Clear();
  for (int32_t i = 0; i < s.reportlistdata.Count(); ++i) {
    auto* from = dynamic_cast<const TViewRptInfo*>(s.reportlistdata.Item(i));
    auto* to = reportlistdata.AddAs<TViewRptInfo>();
    if (from && to) *to = *from;
  }
}

const ViewProperties& TViewCompanyRptInfo::Properties() const {
  using C = TViewCompanyRptInfo;
  static const ViewProperties props = ExtendProperties(
      TViewCompanySbInfo::Properties(),
      {ViewProp("rptcode", &C::rptcode), ViewProp("rptname", &C::rptname), ViewProp("sbse", &C::sbse),
       ViewProp("rptzt", &C::rptzt), ViewProp("rptztmc", &C::rptztmc), ViewGetter("SFKB", &C::GetSFKB),
       ViewProp("sbpc", &C::sbpc), ViewProp("sblx", &C::sblx), ViewProp("sblxmc", &C::sblxmc),
       ViewProp("NeedBdjy", &C::NeedBdjy)});
  return props;
}

void TViewCompanyRptInfo::Assign(const TViewCompanySbInfo& source) {
  TViewCompanySbInfo::Assign(source);
  if (auto* s = dynamic_cast<const TViewCompanyRptInfo*>(&source); s && s != this) {
    rptcode = s->rptcode, rptname = s->rptname, sbse = s->sbse, rptzt = s->rptzt, rptztmc = s->rptztmc;
    sbpc = s->sbpc, sblx = s->sblx, sblxmc = s->sblxmc, NeedBdjy = s->NeedBdjy, sfkb_ = s->sfkb_;
  }
}

const ViewProperties& TViewErrorInfo::Properties() const {
  using C = TViewErrorInfo;
  static const ViewProperties props = {
      ViewProp("nsrsbh", &C::nsrsbh), ViewProp("qymc", &C::qymc),       ViewProp("sbzldm", &C::sbzldm),
      ViewProp("sbzlmc", &C::sbzlmc), ViewProp("errcode", &C::errcode), ViewProp("errinfo", &C::errinfo),
      ViewProp("ssq", &C::ssq),       ViewProp("rptname", &C::rptname)};
  return props;
}

const ViewProperties& TViewSbzlInfo::Properties() const {
  using C = TViewSbzlInfo;
  static const ViewProperties props = {ViewProp("sbzldm", &C::sbzldm), ViewProp("sbzlmc", &C::sbzlmc),
                                       ViewProp("appcode", &C::appcode), ViewProp("groupcode", &C::groupcode),
                                       ViewProp("groupname", &C::groupname)};
  return props;
}

}  // namespace ktrx
