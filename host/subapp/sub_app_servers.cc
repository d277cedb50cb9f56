#include "host/subapp/sub_app_servers.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "util/param_text.h"
#include "host/host.h"
#include "host/subapp/declare_support.h"
#include "host/subapp/sub_app_downloads.h"
#include "host/subapp/subapp_company.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/tax_agency_server.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

constexpr const char* kServiceName = "TaxAgencyServer.svr";

std::mutex g_mu;
std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}
void Record(const std::string& call) {
  std::lock_guard lock(g_mu);
  Calls().push_back(call);
}

std::map<std::string, SubAppSupportFactory>& SupportFactories() {
  static std::map<std::string, SubAppSupportFactory> m;
  return m;
}

SubAppSupportFactory SupportFactoryOf(const std::string& iid) {
  std::lock_guard lock(g_mu);
  for (const auto& [key, factory] : SupportFactories())
    if (EqualsIgnoreCase(key, iid)) return factory;
  return nullptr;
}

IniFile ServerIni(const std::string& code) {
  return IniFile::Load(HostEnv::Get().SubAppPath(code) + "TaxAgencyServer.ini");
}

// The server-object operations every stand-in object answers.
template <class I>
class HostServerObject : public Implements<ComObject, I> {
 public:
  void* GetModuleInstance() override { return nullptr; }
  bool IsDestroying() override { return this->Destroying(); }
  int32_t GetRefCount() override { return this->RefCount(); }
  void GetServerName(std::string& name) override { name = name_; }
  intptr_t GetTag1() override { return tag1_; }
  intptr_t GetTag2() override { return tag2_; }
  void SetServerName(const std::string& name) override { name_ = name; }
  void SetTag1(intptr_t v) override { tag1_ = v; }
  void SetTag2(intptr_t v) override { tag2_ = v; }
  int32_t ServerCall(intptr_t) override { return -1; }
  void DoNothing() override {}
  [[noreturn]] void NotImplemented() override { throw std::runtime_error("not implementation!"); }

 protected:
  std::string name_;
  intptr_t tag1_ = 0, tag2_ = 0;
};

class TSubAppTaxAgencyServer : public HostServerObject<ITaxAgencyServer> {
 public:
  explicit TSubAppTaxAgencyServer(std::string code) : code_(std::move(code)) { name_ = kServiceName; }
  void GetClassNameW(std::string& name) override { name = "TSubAppTaxAgencyServer"; }

  std::string GetAppCode() override { return ServerIni(code_).Read("Server", "AppCode", code_); }
  std::string GetAppName() override {
    return ServerIni(code_).Read("Server", "AppName", HostEnv::Get().Setting("SubApp." + code_, "Name", code_));
  }
  int32_t Init(std::string& result) override {
    Record(code_ + ":Init");
    IniFile ini = ServerIni(code_);
    if (ini.Read("Server", "InitResult", "0") == "0") return 0;
    WriteParamText(result, "ResultMsgStr", ini.Read("Server", "InitMessage", "子系统初始化失败"));
    return -1;
  }
  int32_t SwitchCompany(const std::string& nsrsbh, std::string& result) override {
    Record(code_ + ":SwitchCompany:" + nsrsbh);
    return InitSubAppCompany(code_, nsrsbh, result);
  }
  int32_t Support(const std::string& iid, IKTEContext* context, ComPtr<IInterface>& out) override {
    out = nullptr;
    Record(code_ + ":Support:" + iid);
    if (ComPtr<IInterface> d = NewDownloadSupport(code_, iid)) {
      out = d;
      return 0;
    }
    if (SubAppSupportFactory factory = SupportFactoryOf(iid)) {
      out = factory(code_, context);
      return out ? 0 : -1;
    }
    IniFile ini = ServerIni(code_);
    if (!EqualsIgnoreCase(iid, IKTRXTaxGetDeclareInfosSupport::kIIDText) || ini.Read("Support", "Service", "1") == "0")
      return -1;
    // Support=nil: the sub-system answers success without an object.
    if (ini.Read("Support", "Object", "1") == "0") return 0;
    if (ComPtr<IKTRXTaxGetDeclareInfosSupport> s = NewDeclareInfosSupport(code_, context)) out = s.As<IInterface>();
    return out ? 0 : -1;
  }

 private:
  std::string code_;
};

// A service object without the tax agency interface (Service=0).
class TSubAppBareServer : public HostServerObject<IServerObject> {
 public:
  void GetClassNameW(std::string& name) override { name = "TSubAppBareServer"; }
};

// One registered library: its code and the record of its one service.
struct Library {
  std::string code;
  TServerClassRec rec{};
};

constexpr int kSlots = 32;
std::array<std::unique_ptr<Library>, kSlots> g_libraries;
std::vector<std::string> g_registered;

void* CreateInstance(const TServerClassRec* rec, const char16_t*) {
  for (auto& lib : g_libraries)
    if (lib && &lib->rec == rec) {
      ComObject* obj = ServerIni(lib->code).Read("Server", "Service", "1") == "0"
                           ? static_cast<ComObject*>(new TSubAppBareServer)
                           : static_cast<ComObject*>(new TSubAppTaxAgencyServer(lib->code));
      obj->ReleaseConstructionRef();
      return obj;
    }
  return nullptr;
}
void FreeInstance(const TServerClassRec*, void* obj) { delete static_cast<ComObject*>(obj); }
int32_t InstanceSize(const TServerClassRec*) { return sizeof(TSubAppTaxAgencyServer); }
const InterfaceEntry* GetEntry(const TServerClassRec*, const Guid*) { return nullptr; }
const InterfaceTable* GetTable(const TServerClassRec*) {
  static const InterfaceTable empty{0, nullptr};
  return &empty;
}
int32_t GetInterface(const TServerClassRec*, void* obj, const Guid* iid, void** out) {
  return obj && iid && out && static_cast<ComObject*>(obj)->DoQueryInterface(*iid, out) == kS_OK ? 1 : 0;
}
void Dispatch(const TServerClassRec*, void* obj, void* message) {
  if (obj) static_cast<ComObject*>(obj)->DispatchMessage(message);
}

template <int Slot>
const TServerClassRec* GetClass(const char16_t* name, BStr* error) {
  std::string n = Utf16ToUtf8(name);
  if (error) *error = nullptr;
  Library* lib = g_libraries[Slot].get();
  if (lib && EqualsIgnoreCase(n, kServiceName)) return &lib->rec;
  if (error) {
    std::u16string text = Utf8ToUtf16(n + "服务不存在或尚未注册！");
    *error = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
  }
  return nullptr;
}

template <int... S>
constexpr std::array<GetServiceClassFn, sizeof...(S)> MakeTable(std::integer_sequence<int, S...>) {
  return {&GetClass<S>...};
}
constexpr auto kGetClass = MakeTable(std::make_integer_sequence<int, kSlots>());

void UnregisterLocked() {
  for (int i = 0; i < kSlots; ++i)
    if (g_libraries[i]) {
      std::u16string lib = Utf8ToUtf16("velmora." + g_libraries[i]->code);
      SvrLibUnregisterLibrary(lib.c_str());
      SysFreeString(g_libraries[i]->rec.ServiceName);
      SysFreeString(g_libraries[i]->rec.ClassName);
      g_libraries[i].reset();
    }
  g_registered.clear();
}

}  // namespace

void RegisterSubAppSupport(const std::string& iidText, SubAppSupportFactory factory) {
  std::lock_guard lock(g_mu);
  SupportFactories()[iidText] = std::move(factory);
}

std::vector<std::string> RegisterSubAppLibraries() {
  std::lock_guard lock(g_mu);
  UnregisterLocked();
  int slot = 0;
  for (const std::string& code : HostEnv::Get().SubAppCodes()) {
    if (slot == kSlots) break;
    // A sub-application whose library is missing leaves its code unresolved.
    if (ServerIni(code).Read("Server", "Load", "1") == "0") continue;
    auto lib = std::make_unique<Library>();
    lib->code = code;
    TServerClassRec& r = lib->rec;
    r.RefCount = 1;
    r.Size = sizeof(TServerClassRec);
    r.ServiceName = SysAllocString(u"TaxAgencyServer.svr");
    r.ClassName = SysAllocString(u"TSubAppTaxAgencyServer");
    r.CreateWithParams = 1;
    r.CreateInstance = CreateInstance;
    r.FreeInstance = FreeInstance;
    r.InstanceSize = InstanceSize;
    r.GetInterfaceEntry = GetEntry;
    r.GetInterfaceTable = GetTable;
    r.GetInterface = GetInterface;
    r.Dispatch = Dispatch;
    r.Version = kServerClassRecVersion;
    g_libraries[slot] = std::move(lib);
    std::u16string name = Utf8ToUtf16("velmora." + code);
    SvrLibRegisterLibrary(name.c_str(), kGetClass[slot]);
    g_registered.push_back(code);
    ++slot;
  }
  return g_registered;
}

void UnregisterSubAppLibraries() {
  std::lock_guard lock(g_mu);
  UnregisterLocked();
}

std::vector<std::string> SubAppServerCalls() {
  std::lock_guard lock(g_mu);
  return Calls();
}

void ClearSubAppServerCalls() {
  std::lock_guard lock(g_mu);
  Calls().clear();
}

}  // namespace ktrx::host
