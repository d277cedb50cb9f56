// The host's JSON service "SOService.svr" and its values. A value handed out for
// a member or an item is a path into the shared document, resolved at each use,
// so that it never dangles when the document grows or loses members.
//
// A parsed text is kept as its compact ASCII form and turned into a tree only when
// something reads into it: a reply the module built as text (a list of thousands
// of companies) goes out to the page as that text, without a tree being built,
// copied and written again on the way.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "host/host.h"
#include "host/rest/json_value.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/json_text.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

struct Document {
  std::mutex mu;
  Json root;
  // While set, the document's value is this compact ASCII JSON text and root is
  // not built yet; the first read builds root, the first change drops the text.
  std::optional<std::string> text;

  // Caller locks.
  Json& Root() {
    if (text) {
      root = Json::parse(*text);
      text.reset();
    }
    return root;
  }
};

using PathStep = std::variant<std::string, size_t>;
using Path = std::vector<PathStep>;

bool TextIsTrue(const std::string& s) { return s == "1" || EqualsIgnoreCase(s, "true"); }

bool BoolOf(const Json& j) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number_integer()) return j.get<int64_t>() != 0;
  if (j.is_number()) return j.get<double>() != 0;
  if (j.is_string()) return TextIsTrue(j.get_ref<const std::string&>());
  return false;
}

int64_t IntOf(const Json& j) {
  if (j.is_number_unsigned()) return static_cast<int64_t>(j.get<uint64_t>());
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number_float()) return static_cast<int64_t>(j.get<double>());
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0' && !s.empty() ? v : 0;
  }
  return 0;
}

double DoubleOf(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && !s.empty() ? v : 0;
  }
  return 0;
}

SuperType TypeOf(const Json* j) {
  if (!j || j->is_null()) return SuperType::Null;
  if (j->is_boolean()) return SuperType::Boolean;
  if (j->is_number_integer()) return SuperType::Integer;
  if (j->is_number()) return SuperType::Double;
  if (j->is_string()) return SuperType::String;
  if (j->is_object()) return SuperType::Object;
  return SuperType::Array;
}

class TSuperObject : public Implements<ComObject, ISuperObject> {
 private:
  // The value the path names, or nil when a step no longer exists. Caller locks.
  Json* Resolve() {
    Json* j = &doc_->Root();
    for (const PathStep& step : path_) {
      if (auto key = std::get_if<std::string>(&step)) {
        if (!j->is_object()) return nullptr;
        auto it = j->find(*key);
        if (it == j->end()) return nullptr;
        j = &*it;
      } else {
        size_t i = std::get<size_t>(step);
        if (!j->is_array() || i >= j->size()) return nullptr;
        j = &(*j)[i];
      }
    }
    return j;
  }

  template <class F>
  auto Read(F f) {
    std::lock_guard lock(doc_->mu);
    return f(static_cast<const Json*>(Resolve()));
  }
  template <class F>
  auto ReadMember(const std::string& name, F f) {
    std::lock_guard lock(doc_->mu);
    const Json* j = Resolve();
    const Json* m = nullptr;
    if (j && j->is_object()) {
      auto it = j->find(name);
      if (it != j->end()) m = &*it;
    }
    return f(m);
  }
  void WriteMember(const std::string& name, Json value) {
    std::lock_guard lock(doc_->mu);
    Json* j = Resolve();
    if (!j) return;
    if (j->is_null()) *j = Json::object();
    if (j->is_object()) (*j)[name] = std::move(value);
  }
  ComPtr<ISuperObject> Child(PathStep step) {
    Path p = path_;
    p.push_back(std::move(step));
    return MakeComAs<ISuperObject, TSuperObject>(doc_, std::move(p));
  }


 public:
 public:
  TSuperObject(std::shared_ptr<Document> doc, Path path) : doc_(std::move(doc)), path_(std::move(path)) {}

  // A copy of the value under the document's lock.
  Json Copy() {
    std::lock_guard lock(doc_->mu);
    const Json* j = Resolve();
    return j ? *j : Json();
  }
  // The whole document's text while no tree has been built from it.
  std::optional<std::string> PristineText() {
    std::lock_guard lock(doc_->mu);
    if (path_.empty() && doc_->text) return doc_->text;
    return std::nullopt;
  }
  void AppendCompactText(std::string& out) {
    std::lock_guard lock(doc_->mu);
    if (path_.empty() && doc_->text) {
      // Room for what callers write after the value (a reply's few closing members).
      out.reserve(out.size() + doc_->text->size() + 4096);
      out += *doc_->text;
      return;
    }
    const Json* j = Resolve();
    out += CompactJson(j ? *j : Json());
  }
  std::string CompactText() {
    std::string out;
    AppendCompactText(out);
    return out;
  }

  SuperType GetType() override { return Read([](const Json* j) { return TypeOf(j); }); }

  bool HasMember(const std::string& name) override {
    return Read([&](const Json* j) { return j && j->is_object() && j->contains(name); });
  }
  std::string GetS(const std::string& name) override {
    return ReadMember(name, [](const Json* m) { return m ? JsonAsText(*m) : std::string(); });
  }
  void SetS(const std::string& name, const std::string& value) override { WriteMember(name, Json(value)); }
  bool GetB(const std::string& name) override {
    return ReadMember(name, [](const Json* m) { return m && BoolOf(*m); });
  }
  void SetB(const std::string& name, bool value) override { WriteMember(name, Json(value)); }
  int64_t GetI(const std::string& name) override {
    return ReadMember(name, [](const Json* m) { return m ? IntOf(*m) : int64_t{0}; });
  }
  void SetI(const std::string& name, int64_t value) override { WriteMember(name, Json(value)); }
  double GetD(const std::string& name) override {
    return ReadMember(name, [](const Json* m) { return m ? DoubleOf(*m) : 0.0; });
  }
  void SetD(const std::string& name, double value) override { WriteMember(name, Json(value)); }
  ComPtr<ISuperObject> GetO(const std::string& name) override {
    if (!HasMember(name)) return nullptr;
    return Child(PathStep(name));
  }
  void SetO(const std::string& name, ISuperObject* value) override { WriteMember(name, JsonOf(value)); }
  bool Delete(const std::string& name) override {
    std::lock_guard lock(doc_->mu);
    Json* j = Resolve();
    return j && j->is_object() && j->erase(name) > 0;
  }

  int32_t Count() override {
    return Read([](const Json* j) {
      return j && (j->is_array() || j->is_object()) ? static_cast<int32_t>(j->size()) : 0;
    });
  }
  ComPtr<ISuperObject> At(int32_t index) override {
    std::unique_lock lock(doc_->mu);
    const Json* j = Resolve();
    if (!j || index < 0 || static_cast<size_t>(index) >= j->size()) return nullptr;
    if (j->is_array()) {
      lock.unlock();
      return Child(PathStep(static_cast<size_t>(index)));
    }
    if (j->is_object()) {
      std::string key = std::next(j->begin(), index).key();
      lock.unlock();
      return Child(PathStep(std::move(key)));
    }
    return nullptr;
  }
  std::string NameAt(int32_t index) override {
    return Read([&](const Json* j) {
      if (!j || !j->is_object() || index < 0 || static_cast<size_t>(index) >= j->size()) return std::string();
      return std::next(j->begin(), index).key();
    });
  }
  void Add(ISuperObject* item) override {
    Json value = JsonOf(item);
    std::lock_guard lock(doc_->mu);
    Json* j = Resolve();
    if (!j) return;
    if (j->is_null()) *j = Json::array();
    if (j->is_array()) j->push_back(std::move(value));
  }

  std::string AsString() override { return Read([](const Json* j) { return j ? JsonAsText(*j) : std::string(); }); }
  bool AsBoolean() override { return Read([](const Json* j) { return j && BoolOf(*j); }); }
  int64_t AsInteger() override { return Read([](const Json* j) { return j ? IntOf(*j) : int64_t{0}; }); }
  double AsDouble() override { return Read([](const Json* j) { return j ? DoubleOf(*j) : 0.0; }); }
  std::string AsJson() override { return CompactText(); }
  ComPtr<ISuperObject> Clone() override { return NewSuperObject(Copy()); }

 private:
  std::shared_ptr<Document> doc_;
  Path path_;
};

class TSOService : public Implements<ComObject, ISOService> {
 public:
  ComPtr<ISuperObject> Parse(const std::string& text) override {
    std::optional<std::string> compact = CompactAsciiJson(text);
    if (!compact) return nullptr;
    return NewSuperObjectFromText(std::move(*compact));
  }
  ComPtr<ISuperObject> ParseEx(const std::string& text, std::string& error) override {
    error.clear();
    try {
      return NewSuperObject(Json::parse(text));
    } catch (const nlohmann::json::parse_error& e) {
      error = JsonSyntaxError(e);
      return nullptr;
    } catch (const std::exception& e) {
      error = e.what();
      return nullptr;
    }
  }
  ComPtr<ISuperObject> NewString(const std::string& text) override { return NewSuperObject(Json(text)); }
};

struct Registration {
  Registration() {
    RegisterHostService("SOService.svr", [](const std::string&) -> ComPtr<IInterface> {
      ComPtr<ISOService> so = HostSOService();
      return ComPtr<IInterface>(static_cast<IInterface*>(so.get()));
    });
  }
} g_registration;

}  // namespace

ComPtr<ISuperObject> NewSuperObject(Json value) {
  auto doc = std::make_shared<Document>();
  doc->root = std::move(value);
  return MakeComAs<ISuperObject, TSuperObject>(std::move(doc), Path{});
}

ComPtr<ISuperObject> NewSuperObjectFromText(std::string compactAsciiJson) {
  auto doc = std::make_shared<Document>();
  doc->text = std::move(compactAsciiJson);
  return MakeComAs<ISuperObject, TSuperObject>(std::move(doc), Path{});
}

ComPtr<ISuperObject> SnapshotOf(ISuperObject* value) {
  if (auto* own = dynamic_cast<TSuperObject*>(value)) {
    if (auto text = own->PristineText()) return NewSuperObjectFromText(std::move(*text));
  }
  return NewSuperObject(JsonOf(value));
}

std::string CompactJsonOf(ISuperObject* value) {
  std::string out;
  AppendCompactJsonOf(out, value);
  return out;
}

void AppendCompactJsonOf(std::string& out, ISuperObject* value) {
  if (!value) out += "null";
  else if (auto* own = dynamic_cast<TSuperObject*>(value)) own->AppendCompactText(out);
  else out += CompactJson(JsonOf(value));
}

Json JsonOf(ISuperObject* value) {
  if (!value) return Json();
  if (auto* own = dynamic_cast<TSuperObject*>(value)) return own->Copy();
  Json j = Json::parse(value->AsJson(), nullptr, false);
  return j.is_discarded() ? Json() : j;
}

std::string CompactJson(const Json& value) { return DumpJson(value, true); }

std::string JsonAsText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return std::string();
  return CompactJson(value);
}

ComPtr<ISOService> HostSOService() {
  static TSOService* service = new TSOService;  // one stateless service for the process
  return ComPtr<ISOService>(service);
}

}  // namespace ktrx::host
