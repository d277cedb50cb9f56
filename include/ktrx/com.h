// The interface core shared by the host and the module: identifiers, the unknown
// interface, result codes, the intrusive smart pointer and the one helper through
// which a class states the interfaces it implements.
//
// Interfaces are abstract classes whose virtual functions are declared in the slot
// order the interface defines, with no data members and no virtual destructor, so
// that the vtable is the interface. Each names its parent as `Parent` (IInterface
// for direct descendants) and its identifier as `kIID`.
#pragma once

#include <atomic>
#include <tuple>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace ktrx {

using HResult = int32_t;
inline constexpr HResult kS_OK = 0;
inline constexpr HResult kS_False = 1;
inline constexpr HResult kE_NoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kE_Pointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult kE_Fail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kE_InvalidArg = static_cast<HResult>(0x80070057u);

// A 128-bit interface identifier in the usual "{8-4-4-4-12}" text form.
struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  uint8_t d4[8] = {};

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional). A malformed
  // text in a constant expression fails to compile.
  static constexpr Guid Parse(const char* s) {
    Guid g;
    int i = 0;
    if (s[i] == '{') ++i;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw "invalid hexadecimal digit in GUID";
    };
    auto take = [&](int digits) -> uint32_t {
      uint32_t v = 0;
      for (int k = 0; k < digits; ++k) v = (v << 4) | static_cast<uint32_t>(hex(s[i++]));
      return v;
    };
    auto dash = [&] {
      if (s[i++] != '-') throw "missing '-' in GUID";
    };
    g.d1 = take(8);
    dash();
    g.d2 = static_cast<uint16_t>(take(4));
    dash();
    g.d3 = static_cast<uint16_t>(take(4));
    dash();
    g.d4[0] = static_cast<uint8_t>(take(2));
    g.d4[1] = static_cast<uint8_t>(take(2));
    dash();
    for (int k = 2; k < 8; ++k) g.d4[k] = static_cast<uint8_t>(take(2));
    if (s[i] == '}') ++i;
    if (s[i] != '\0') throw "trailing characters in GUID";
    return g;
  }

  friend constexpr bool operator==(const Guid& a, const Guid& b) {
    if (a.d1 != b.d1 || a.d2 != b.d2 || a.d3 != b.d3) return false;
    for (int k = 0; k < 8; ++k)
      if (a.d4[k] != b.d4[k]) return false;
    return true;
  }
};
static_assert(sizeof(Guid) == 16);

// The standard unknown interface.
struct IInterface {
  static constexpr Guid kIID = Guid::Parse("{00000000-0000-0000-C000-000000000046}");
  virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

// Intrusive smart pointer: copying adds a reference, destruction releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Wraps p without adding a reference (p's reference now belongs to the pointer).
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases what is held and gives the address to fill with a new reference.
  T** Put() {
    reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // Queries another interface; empty when the object does not implement it.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::kIID, r.PutVoid());
    return r;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Queries `U` from any interface pointer.
template <class U, class T>
ComPtr<U> QueryAs(T* p) {
  ComPtr<U> r;
  if (p) p->QueryInterface(U::kIID, r.PutVoid());
  return r;
}

// The reference-counted object root. The count starts at 1 so that a constructor
// that hands out and drops an interface does not free the object; the factory
// (MakeCom) gives that first reference to the caller. While the object is being
// destroyed the count no longer changes, so releases of interfaces the object holds
// in its own destructor do not free it twice.
class ComObject {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  int32_t RefCount() const { return ref_.load(std::memory_order_acquire); }
  bool Destroying() const { return destroying_.load(std::memory_order_acquire); }

  // The counting operations every implemented interface forwards to.
  virtual int32_t DoAddRef() {
    if (Destroying()) return RefCount();
    return ref_.fetch_add(1, std::memory_order_acq_rel) + 1;
  }
  virtual int32_t DoRelease() {
    if (Destroying()) return RefCount();
    int32_t n = ref_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
      destroying_.store(true, std::memory_order_release);
      delete this;
    }
    return n;
  }
  // Answers `iid` from the interfaces the most derived class implements
  // (Implements<> overrides it; a bare object answers none).
  virtual HResult DoQueryInterface(const Guid&, void** out) {
    if (out) *out = nullptr;
    return kE_NoInterface;
  }

  // Receives a message record handed to the object (window messages of workers).
  virtual void DispatchMessage(void* message) { (void)message; }

  // Drops the construction reference without freeing (the registration record's
  // create procedure returns a bare object whose first reference the host takes).
  void ReleaseConstructionRef() { ref_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  std::atomic<int32_t> ref_{1};
  std::atomic<bool> destroying_{false};
};

namespace detail {

template <class I>
concept HasParent = requires { typename I::Parent; };

// Finds iid in I or its parents; on success *out is p seen as that interface.
template <class I>
bool MatchChain(I* p, const Guid& iid, void** out) {
  if (iid == I::kIID) {
    *out = p;
    return true;
  }
  if constexpr (HasParent<I>) {
    if constexpr (!std::is_same_v<typename I::Parent, IInterface>) {
      return MatchChain<typename I::Parent>(static_cast<typename I::Parent*>(p), iid, out);
    }
  }
  return false;
}

// The class that joins Base and the listed interfaces. A base family whose
// interfaces all share a parent with operations of their own (the server objects)
// specialises this to add one set of overrides serving every listed interface.
template <class Base, class Enable, class... Is>
struct BridgeSelect {
  struct type : Base, Is... {
    using Base::Base;
  };
};

}  // namespace detail

// Implements<Base, I1, I2, ...>: derives from Base (a ComObject descendant) and the
// listed interfaces, answers QueryInterface for each listed interface and its
// parents (then whatever Base answers), and forwards the counting of every
// interface to Base.
template <class Base, class... Is>
class Implements : public detail::BridgeSelect<Base, void, Is...>::type {
  using Joined = typename detail::BridgeSelect<Base, void, Is...>::type;
  using FirstInterface = std::tuple_element_t<0, std::tuple<Is...>>;

 public:
  using Joined::Joined;

  HResult QueryInterface(const Guid& iid, void** out) override { return this->DoQueryInterface(iid, out); }
  int32_t AddRef() override { return this->DoAddRef(); }
  int32_t Release() override { return this->DoRelease(); }

  HResult DoQueryInterface(const Guid& iid, void** out) override {
    if (!out) return kE_Pointer;
    *out = nullptr;
    bool found = (detail::MatchChain<Is>(static_cast<Is*>(this), iid, out) || ...);
    if (!found && iid == IInterface::kIID) {
      *out = static_cast<IInterface*>(static_cast<FirstInterface*>(this));
      found = true;
    }
    if (!found) return Base::DoQueryInterface(iid, out);
    this->DoAddRef();
    return kS_OK;
  }
};

// Creates a reference-counted object and hands its first reference to the caller.
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// The same, answering the interface I of the new object.
template <class I, class T, class... Args>
ComPtr<I> MakeComAs(Args&&... args) {
  T* p = new T(std::forward<Args>(args)...);
  return ComPtr<I>::Adopt(static_cast<I*>(p));
}

}  // namespace ktrx
