#include "platform/com/activation.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/com/error.h"
#include "platform/com/object.h"

namespace platform::com {

namespace {

struct Builtins {
  std::shared_mutex mutex;
  std::map<std::string, detail::ResolvedClass, std::less<>> byProgId;  // ProgIDs folded to lower case
  std::map<Guid, std::string> progIdOf;
  detail::ClassResolver resolver;
};

Builtins& builtins() {
  static Builtins* b = new Builtins;
  return *b;
}

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void throw_no_interface() { throw ComError(kENoInterface); }

void registerBuiltinClass(ClassInfo info, ClassFactory factory) {
  Builtins& b = builtins();
  std::unique_lock lock(b.mutex);
  b.progIdOf[info.clsid] = fold(info.progId);
  std::string key = fold(info.progId);
  b.byProgId[key] = detail::ResolvedClass{std::move(info), std::move(factory), false};
}

namespace detail {

void setClassResolver(ClassResolver resolver) {
  Builtins& b = builtins();
  std::unique_lock lock(b.mutex);
  b.resolver = std::move(resolver);
}

std::optional<ResolvedClass> resolve(std::string_view progId, const Guid* clsid) {
  Builtins& b = builtins();
  ClassResolver resolver;
  {
    std::shared_lock lock(b.mutex);
    std::string key;
    if (clsid) {
      auto p = b.progIdOf.find(*clsid);
      if (p != b.progIdOf.end()) key = p->second;
    } else {
      key = fold(progId);
    }
    auto it = b.byProgId.find(key);
    if (it != b.byProgId.end()) return it->second;
    resolver = b.resolver;
  }
  if (resolver) return resolver(progId, clsid);
  return std::nullopt;
}

ComPtr<IUnknown> activate(const ResolvedClass& cls, bool withContext, const ObjectContext* creator) {
  if (!withContext) return cls.factory();
  std::shared_ptr<ObjectContext> context = ObjectContext::create(creator, cls.info.attribute);
  ComPtr<IUnknown> object;
  {
    // The constructor already runs in the new object's context; construction is no call that deactivates.
    ContextCall scope(context);
    object = cls.factory();
  }
  if (ComPtr<IObjectContextHost> host = query<IObjectContextHost>(object)) host->setObjectContext(context);
  return object;
}

}  // namespace detail

ComPtr<IUnknown> CreateObject(std::string_view progId) {
  std::optional<detail::ResolvedClass> cls = detail::resolve(progId, nullptr);
  if (!cls) throw ComError(vb::kCantCreateObject);
  std::shared_ptr<ObjectContext> current = GetObjectContext();
  return detail::activate(*cls, cls->configured, current.get());
}

ComPtr<IUnknown> CreateObject(const Guid& clsid) {
  std::optional<detail::ResolvedClass> cls = detail::resolve({}, &clsid);
  if (!cls) throw ComError(kClassNotRegistered);
  std::shared_ptr<ObjectContext> current = GetObjectContext();
  return detail::activate(*cls, cls->configured, current.get());
}

ComPtr<IUnknown> ObjectContext::CreateInstance(std::string_view progId) {
  std::optional<detail::ResolvedClass> cls = detail::resolve(progId, nullptr);
  if (!cls) throw ComError(vb::kCantCreateObject);
  return detail::activate(*cls, true, this);
}

}  // namespace platform::com
