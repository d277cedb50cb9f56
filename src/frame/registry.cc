/*
 * Maps service names, without regard to case, to records through which a caller can create, query
 * and free objects by plain function pointers. RegisterServiceClass builds a record from a
 * ServerClass and the Proc functions; each of these gets the record as its first argument, and
 * those that need the class reach it through Class. Records, names and the two procedure lists
 * live in one Registry, built on first use and guarded by one mutex. The service registered at the
 * end exposes the name list through the same mechanism.
 */
#include "frame/registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "frame/log.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// Asks dladdr which loaded image holds a local static variable, which gives the load base of the
// binary this code is linked into. The answer is computed once and is null when dladdr fails.
void* ModuleHandle() {
  static void* handle = [] {
    Dl_info info{};
    static int anchor;
    if (dladdr(&anchor, &info) != 0) return info.dli_fbase;
    return static_cast<void*>(nullptr);
  }();
  return handle;
}

BStr NewBStr(std::string_view utf8) {
  std::u16string w = Utf8ToUtf16(utf8);
  return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

// The flag is a preference, not a guarantee. Only its low byte counts: 0x100 & 0xFF is 0 and
// selects createPlain, which ignores params. A set flag without createWithParams also falls back
// to createPlain, and a class with only createWithParams gets an empty string. With neither
// constructor the result is null.
void* ProcCreateInstance(const TServerClassRec* rec, const char16_t* params) {
  const ServerClass* cls = rec->Class;
  ComObject* obj = nullptr;
  if ((rec->CreateWithParams & 0xFF) && cls->createWithParams) {
    obj = cls->createWithParams(Utf16ToUtf8(params));
  } else if (cls->createPlain) {
    obj = cls->createPlain();
  } else if (cls->createWithParams) {
    obj = cls->createWithParams(std::string());
  }
  // The bare object: its first reference is taken through GetInterface.
  if (obj) obj->ReleaseConstructionRef();
  return obj;
}

// Deletes outright, whatever the reference count. obj must be the ComObject pointer
// ProcCreateInstance returned, because a cast from void* cannot adjust an interface pointer.
void ProcFreeInstance(const TServerClassRec*, void* obj) { delete static_cast<ComObject*>(obj); }

int32_t ProcInstanceSize(const TServerClassRec* rec) { return rec->Class->instanceSize; }

// The result points into the class's own interfaces vector, so that vector must not change while a
// caller holds an entry. A null iid matches nothing.
const InterfaceEntry* ProcGetInterfaceEntry(const TServerClassRec* rec, const Guid* iid) {
  for (const InterfaceEntry& e : rec->Class->interfaces)
    if (iid && e.iid == *iid) return &e;
  return nullptr;
}

const InterfaceTable* ProcGetInterfaceTable(const TServerClassRec* rec) { return &rec->Class->table; }

// Turns the status into 1 for success and 0 for failure. With a null argument, out is left
// unwritten.
int32_t ProcGetInterface(const TServerClassRec*, void* obj, const Guid* iid, void** out) {
  if (!obj || !iid || !out) return 0;
  return static_cast<ComObject*>(obj)->DoQueryInterface(*iid, out) == kS_OK ? 1 : 0;
}

void ProcDispatch(const TServerClassRec*, void* obj, void* message) {
  if (obj) static_cast<ComObject*>(obj)->DispatchMessage(message);
}

// Frees the two strings that NewBStr allocated along with the record. Class is only borrowed and
// is left alone.
struct RecDeleter {
  void operator()(TServerClassRec* rec) const {
    SysFreeString(rec->ServiceName);
    SysFreeString(rec->ClassName);
    delete rec;
  }
};
using RecPtr = std::unique_ptr<TServerClassRec, RecDeleter>;

RecPtr NewServerClassRec(const std::string& name, const ServerClass* cls, bool createWithParams) {
  // Owned from the start, so an exception in a later string conversion still releases the record.
  RecPtr rec(new TServerClassRec{});
  rec->RefCount = 1;
  rec->Size = static_cast<int32_t>(sizeof(TServerClassRec));
  rec->ServiceName = NewBStr(name);
  rec->ClassName = NewBStr(cls->className);
  rec->CreateWithParams = createWithParams ? 1 : 0;
  rec->Class = cls;
  rec->ModuleInstance = ModuleHandle();
  rec->CreateInstance = ProcCreateInstance;
  rec->FreeInstance = ProcFreeInstance;
  rec->InstanceSize = ProcInstanceSize;
  rec->GetInterfaceEntry = ProcGetInterfaceEntry;
  rec->GetInterfaceTable = ProcGetInterfaceTable;
  rec->GetInterface = ProcGetInterface;
  rec->Dispatch = ProcDispatch;
  rec->Version = kServerClassRecVersion;
  return rec;
}

// Module-wide state, created on first use and torn down when the module unloads.
// Replaced and removed records are kept until then: a host may still hold one.
struct Registry {
  std::mutex mu;
  std::vector<std::string> order;                       // names as registered
  // These pointers borrow from records. Each record is a separate heap object, so growth of that
  // vector does not move it.
  std::unordered_map<std::string, TServerClassRec*> byKey;  // lower-case name -> record
  std::vector<RecPtr> records;                          // every record ever built
  std::vector<ServiceProc> initProcs;
  std::vector<ServiceProc> finalProcs;
  ~Registry();
};

// A plain bool has no destructor, so it can still be read after the Registry has been destroyed
// during static destruction.
bool g_registry_gone = false;

Registry::~Registry() { g_registry_gone = true; }

// Registration objects call this from their constructors at load time, so the Registry must not
// depend on initialisation order between source files. It is complete before such a constructor
// ends, hence destroyed after that object, whose destructor can still unregister. Calls after that
// get null, which callers check.
Registry* GetRegistry() {
  static Registry registry;
  return g_registry_gone ? nullptr : &registry;
}

}  // namespace

// A repeated name keeps its place and first spelling in order, while lookups move to the new
// record: after "Foo.svr" and then "FOO.svr", order holds only "Foo.svr" and the key "foo.svr"
// leads to the second record.
void RegisterServiceClass(const std::string& name, const ServerClass* cls, bool createWithParams) {
  if (name.empty() || !cls) return;
  Registry* r = GetRegistry();
  if (!r) return;
  RecPtr rec = NewServerClassRec(name, cls, createWithParams);
  std::lock_guard lock(r->mu);
  std::string key = AsciiLower(name);
  auto it = r->byKey.find(key);
  if (it == r->byKey.end()) {
    r->order.push_back(name);
  }
  r->byKey[key] = rec.get();
  r->records.push_back(std::move(rec));
}

// Only the key and the listed name go; the record stays in records, so a pointer obtained earlier
// remains readable. Registering the name again puts it at the end of the order.
void UnregisterServiceClass(const std::string& name) {
  Registry* r = GetRegistry();
  if (!r || name.empty()) return;
  std::lock_guard lock(r->mu);
  std::string key = AsciiLower(name);
  if (r->byKey.erase(key) == 0) return;
  r->order.erase(std::remove_if(r->order.begin(), r->order.end(),
                                [&](const std::string& n) { return AsciiLower(n) == key; }),
                 r->order.end());
}

// The pointer is used after the lock is released, which works because records keeps each record
// until the Registry is destroyed.
const TServerClassRec* FindServiceClass(const std::string& name) {
  Registry* r = GetRegistry();
  if (!r) return nullptr;
  std::lock_guard lock(r->mu);
  auto it = r->byKey.find(AsciiLower(name));
  return it == r->byKey.end() ? nullptr : it->second;
}

std::vector<std::string> RegisteredServiceNames() {
  Registry* r = GetRegistry();
  if (!r) return {};
  std::lock_guard lock(r->mu);
  return r->order;
}

void AddServiceInitProc(ServiceProc proc) {
  Registry* r = GetRegistry();
  if (!r || !proc) return;
  std::lock_guard lock(r->mu);
  // A procedure added twice keeps its first position.
  if (std::find(r->initProcs.begin(), r->initProcs.end(), proc) == r->initProcs.end()) r->initProcs.push_back(proc);
}

void AddServiceFinalProc(ServiceProc proc) {
  Registry* r = GetRegistry();
  if (!r || !proc) return;
  std::lock_guard lock(r->mu);
  if (std::find(r->finalProcs.begin(), r->finalProcs.end(), proc) == r->finalProcs.end())
    r->finalProcs.push_back(proc);
}

namespace detail {

// Returns a copy so that the caller can run the procedures without holding the lock. A procedure
// that registers a service would otherwise block on the same non-recursive mutex.
std::vector<ServiceProc> InitProcs() {
  Registry* r = GetRegistry();
  if (!r) return {};
  std::lock_guard lock(r->mu);
  return r->initProcs;
}

std::vector<ServiceProc> FinalProcs() {
  Registry* r = GetRegistry();
  if (!r) return {};
  std::lock_guard lock(r->mu);
  return r->finalProcs;
}

}  // namespace detail
}  // namespace ktrx

#include "ktrx/service_registry.h"

namespace ktrx {
namespace {

class TKTRXServiceRegistry : public Implements<ComObject, IKTRXServiceRegistry> {
 public:
  // Replaces whatever the caller's vector held. The list includes this service too while it is
  // registered.
  void GetServiceNames(std::vector<std::string>& names) override { names = RegisteredServiceNames(); }
};

}  // namespace

KTRX_REGISTER_SERVICE(kServiceRegistryName, TKTRXServiceRegistry, false)

}  // namespace ktrx
