// View models: small objects whose listed properties become the JSON fields of
// replies to the host's pages. Each class lists its properties once, in order,
// in a table; one serialiser walks the table. The JSON key of a property is its
// name in lower case, unless a field-name map ("name=value;...") renames it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ktrx {

class TViewDataModel;
class TViewDataModels;

// What a property reads as: nothing (an empty object, left out), text, a whole
// number, a real number, a nested view model, a collection, or a dynamic array.
using ViewValue = std::variant<std::monostate, std::string, int64_t, double, const TViewDataModel*,
                               const TViewDataModels*, std::vector<int64_t>, std::vector<std::string>>;

struct ViewProperty {
  std::string name;
  std::function<ViewValue(const TViewDataModel&)> read;
};
using ViewProperties = std::vector<ViewProperty>;

// Property table entries over members of C (or a getter of C).
template <class C, class M>
ViewProperty ViewProp(const char* name, M C::*member) {
  return {name, [member](const TViewDataModel& o) -> ViewValue {
            const M& v = static_cast<const C&>(o).*member;
            if constexpr (std::is_same_v<M, bool>) return static_cast<int64_t>(v ? 1 : 0);
            else if constexpr (std::is_integral_v<M>) return static_cast<int64_t>(v);
            else if constexpr (std::is_floating_point_v<M>) return static_cast<double>(v);
            else if constexpr (std::is_same_v<M, TViewDataModels>) return &v;
            else if constexpr (std::is_pointer_v<M>) return static_cast<const TViewDataModel*>(v);
            else if constexpr (std::is_same_v<M, std::unique_ptr<TViewDataModel>>) return static_cast<const TViewDataModel*>(v.get());
            else return ViewValue(v);
          }};
}
template <class C, class R>
ViewProperty ViewGetter(const char* name, R (C::*getter)() const) {
  return {name, [getter](const TViewDataModel& o) -> ViewValue { return ViewValue((static_cast<const C&>(o).*getter)()); }};
}
// A base table followed by the class's own properties.
ViewProperties ExtendProperties(const ViewProperties& base, ViewProperties own);

class TViewDataModel {
 public:
  virtual ~TViewDataModel() = default;
  // The properties of the class, in declaration order (base classes first).
  virtual const ViewProperties& Properties() const;
  // The object as JSON text, keys renamed by the optional map.
  virtual std::string ToJson(const std::string& fieldMap = {}) const;
};

// A collection of view models of one row class; serialises as "[" + the items'
// texts joined by ", " + "]".
class TViewDataModels {
 public:
  using Factory = std::function<std::unique_ptr<TViewDataModel>()>;
  explicit TViewDataModels(Factory factory, std::string name = {})
      : factory_(std::move(factory)), name_(std::move(name)) {}
  // A collection of rows of class T.
  template <class T>
  static TViewDataModels Of(std::string name = {}) {
    return TViewDataModels([] { return std::make_unique<T>(); }, std::move(name));
  }
  TViewDataModels(TViewDataModels&&) = default;
  TViewDataModels& operator=(TViewDataModels&&) = default;

  // A new row of the collection's class, added at the end.
  TViewDataModel* Add();
  template <class T>
  T* AddAs() { return dynamic_cast<T*>(Add()); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TViewDataModel* Item(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }
  void Clear() { items_.clear(); }
  const std::string& name() const { return name_; }
  virtual ~TViewDataModels() = default;
  virtual std::string ToJson(const std::string& fieldMap = {}) const;

 private:
  Factory factory_;
  std::string name_;
  std::vector<std::unique_ptr<TViewDataModel>> items_;
};

// The serialiser: an object's listed properties as a JSON object (or its text).
nlohmann::ordered_json ObjectToJsonValue(const TViewDataModel& object, const std::string& fieldMap = {});
std::string ObjectToJson(const TViewDataModel& object, const std::string& fieldMap = {});
nlohmann::ordered_json CollectionToJsonValue(const TViewDataModels& collection, const std::string& fieldMap = {});
// Compact JSON with non-ASCII characters written as \uXXXX, as the host's pages expect.
std::string JsonText(const nlohmann::ordered_json& value);

class TViewRptInfo : public TViewDataModel {
 public:
  std::string rptcode, rptname;
  const ViewProperties& Properties() const override;
};

class TViewCompanySbInfo : public TViewDataModel {
 public:
  TViewCompanySbInfo();
  TViewCompanySbInfo(const TViewCompanySbInfo&) = delete;
  TViewCompanySbInfo& operator=(const TViewCompanySbInfo&) = delete;
  std::string appcode, nsrsbh, qymc, ssq, sbzldm, sbzlmc, sbztdm, sbztmc, sbzt_ktrx, sbfkzt, sbfksj, sbsj;
  // The report forms of the row (a nested list named "Default").
  TViewDataModels reportlistdata;
  std::string sorter, enter, subappauthdate, ktrxauthdate, funcparams, sfhy;
  const ViewProperties& Properties() const override;
  // Copies every field (and the report rows) of another row of the same class.
  virtual void Assign(const TViewCompanySbInfo& source);
};

class TViewCompanyRptInfo : public TViewCompanySbInfo {
 public:
  std::string rptcode, rptname, sbse, rptzt, rptztmc, sbpc, sblx, sblxmc, NeedBdjy;
  std::string GetSFKB() const { return sfkb_; }
  void SetSFKB(const std::string& v) { sfkb_ = v; }
  const ViewProperties& Properties() const override;
  void Assign(const TViewCompanySbInfo& source) override;

 private:
  std::string sfkb_;
};

class TViewErrorInfo : public TViewDataModel {
 public:
  std::string nsrsbh, qymc, sbzldm, sbzlmc;
  int64_t errcode = 0;
  std::string errinfo, ssq, rptname;
  const ViewProperties& Properties() const override;
};

class TViewSbzlInfo : public TViewDataModel {
 public:
  std::string sbzldm, sbzlmc, appcode, groupcode, groupname;
  const ViewProperties& Properties() const override;
};

}  // namespace ktrx
