// The root of every COM object: reference counting and QueryInterface by interface identifier. Interfaces are
// abstract classes that derive from IUnknown and declare `static constexpr Guid iid`; QueryInterface hands out
// typed pointers by identifier, so callers in other shared libraries never depend on RTTI.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/com/guid.h"

namespace platform::com {

class IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{00000000-0000-0000-C000-000000000046}");
  // The interface with identifier `iid`, its reference already counted, or nullptr when the object lacks it.
  virtual void* QueryInterface(const Guid& iid) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// A counted reference to an interface, released on destruction.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Takes over a reference the caller already owns (what QueryInterface returns).
  static ComPtr adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& o) requires std::is_convertible_v<U*, T*> : ComPtr(static_cast<T*>(o.get())) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* detach() { return std::exchange(p_, nullptr); }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// The interface T of `object`, or an empty pointer when it does not support T.
template <class T, class U>
ComPtr<T> query(U* object) {
  if (!object) return {};
  return ComPtr<T>::adopt(static_cast<T*>(object->QueryInterface(T::iid)));
}
template <class T, class U>
ComPtr<T> query(const ComPtr<U>& object) {
  return query<T>(object.get());
}

// Identity comparison as COM defines it: the same object answers the same IUnknown pointer.
template <class A, class B>
bool sameObject(A* a, B* b) {
  return query<IUnknown>(a).get() == query<IUnknown>(b).get();
}

}  // namespace platform::com
