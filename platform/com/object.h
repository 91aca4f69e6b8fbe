// Implementation helpers for COM objects: a reference-counted base that answers QueryInterface for the
// interfaces it lists, holds the object's COM+ context, and a table that gives a class late binding by name.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/com/error.h"
#include "platform/com/object_context.h"
#include "platform/com/variant.h"

namespace platform::com {

// Every object made with ComObject answers this interface: activation hands the object its context through it,
// and the server's class factory the name of the project it belongs to (the default source of its errors).
class IObjectContextHost : public IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{6E4A3B10-5C1D-4F7E-9A2B-0C3D4E5F6A71}");
  virtual void setObjectContext(std::shared_ptr<ObjectContext> context) = 0;
  virtual std::shared_ptr<ObjectContext> objectContext() const = 0;
  virtual void setProject(std::string project) = 0;
  virtual const std::string& project() const = 0;

 protected:
  ~IObjectContextHost() = default;
};

template <class... Interfaces>
class ComObject : public Interfaces..., public IObjectContextHost {
  using First = std::tuple_element_t<0, std::tuple<Interfaces..., IObjectContextHost>>;

 public:
  void* QueryInterface(const Guid& iid) override {
    void* found = nullptr;
    if (iid == IUnknown::iid) found = static_cast<IUnknown*>(static_cast<First*>(this));
    else if (iid == IObjectContextHost::iid) found = static_cast<IObjectContextHost*>(this);
    else ((found = found ? found : match<Interfaces>(iid)), ...);
    if (!found) found = queryExtra(iid);
    if (found) AddRef();
    return found;
  }
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  void setObjectContext(std::shared_ptr<ObjectContext> context) override { context_ = std::move(context); }
  std::shared_ptr<ObjectContext> objectContext() const override { return context_; }
  void setProject(std::string project) override { project_ = std::move(project); }
  const std::string& project() const override { return project_; }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  // Further interfaces a class answers beyond its list (already counted by QueryInterface when found).
  virtual void* queryExtra(const Guid&) { return nullptr; }

 private:
  template <class I>
  void* match(const Guid& iid) {
    if (iid == I::iid) return static_cast<I*>(this);
    if constexpr (std::is_base_of_v<IDispatch, I> && !std::is_same_v<IDispatch, I>)
      if (iid == IDispatch::iid) return static_cast<IDispatch*>(static_cast<I*>(this));
    return nullptr;
  }

  std::atomic<uint32_t> refs_{0};
  std::shared_ptr<ObjectContext> context_;
  std::string project_;
};

// A call into one of an object's methods: the object's context is current (ContextCall) and errors raised
// without a source name the object's project. Public methods of COM classes begin with `MethodCall call(*this);`.
class MethodCall {
 public:
  explicit MethodCall(const IObjectContextHost& self) : source_(self.project()), call_(self.objectContext()) {}

 private:
  ErrorSourceScope source_;
  ContextCall call_;
};

// A new object of class T, as interface I (T itself by default).
template <class T, class... Args>
ComPtr<T> makeObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Argument i of a late-bound call; raises 450 when the caller passed fewer.
inline Variant& argument(std::vector<Variant>& args, size_t i) {
  if (i >= args.size()) throw ComError(vb::kWrongArguments);
  return args[i];
}

// Late binding by name for class T: members are looked up without regard to case; a method may also be reached
// as a property get and the other way round, as IDispatch allows. An unknown name raises 438.
template <class T>
class DispatchMap {
 public:
  using Handler = std::function<Variant(T&, std::vector<Variant>&)>;

  DispatchMap& method(std::string name, Handler h) { return add(std::move(name), kCall, std::move(h)); }
  DispatchMap& getter(std::string name, Handler h) { return add(std::move(name), kCall, std::move(h)); }
  DispatchMap& setter(std::string name, Handler h) { return add(std::move(name), kPut, std::move(h)); }

  Variant invoke(T& self, std::string_view name, InvokeKind kind, std::vector<Variant>& args) const {
    const int slot = (kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef) ? kPut : kCall;
    auto it = members_.find(fold(name));
    if (it == members_.end() || !it->second[slot]) throw ComError(vb::kNotSupported);
    return it->second[slot](self, args);
  }

 private:
  static constexpr int kCall = 0, kPut = 1;
  static std::string fold(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  }
  DispatchMap& add(std::string name, int slot, Handler h) {
    members_[fold(name)][slot] = std::move(h);
    return *this;
  }
  std::map<std::string, std::array<Handler, 2>, std::less<>> members_;
};

// A class with late binding: Derived provides `static const DispatchMap<Derived>& dispatchMap()`; every late-bound
// call runs as a MethodCall. One of Interfaces derives from IDispatch.
template <class Derived, class... Interfaces>
class DispatchObject : public ComObject<Interfaces...> {
 public:
  Variant Invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args) override {
    MethodCall call(*this);
    return Derived::dispatchMap().invoke(static_cast<Derived&>(*this), name, kind, args);
  }
};

}  // namespace platform::com
