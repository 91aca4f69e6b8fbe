// Object creation: by ProgID (CreateObject) or by class identifier, from classes built into the runtime or
// from in-process servers registered in the registry store (see class_registry.h and server.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/object_context.h"
#include "platform/com/unknown.h"

namespace platform::com {

// What activation needs to know of a class.
struct ClassInfo {
  Guid clsid;
  std::string progId;
  // The transaction attribute the class declares; the COM+ catalog may override it for a configured class.
  TransactionAttribute attribute = TransactionAttribute::NotSupported;
};

using ClassFactory = std::function<ComPtr<IUnknown>()>;

// Makes a class of this process creatable by ProgID and CLSID without any registry entry (the runtime's own
// classes, the database layer's ADO classes). A later registration of the same ProgID replaces the earlier.
void registerBuiltinClass(ClassInfo info, ClassFactory factory);

// CreateObject: a new object of the class registered under `progId`. When the class is configured in the COM+
// catalog it is activated with a context of its own, relative to the calling thread's current context (as
// CreateInstance); otherwise it is a plain object without a context. Raises 429 "ActiveX component can't create
// object" for an unknown ProgID or a server that cannot be loaded.
ComPtr<IUnknown> CreateObject(std::string_view progId);
// The same by class identifier; REGDB_E_CLASSNOTREG for an unknown class.
ComPtr<IUnknown> CreateObject(const Guid& clsid);

[[noreturn]] void throw_no_interface();

// Typed convenience: the new object's interface T, or E_NOINTERFACE when it lacks it.
template <class T>
ComPtr<T> CreateObjectAs(std::string_view progId) {
  ComPtr<T> p = query<T>(CreateObject(progId));
  if (!p) throw_no_interface();
  return p;
}

namespace detail {
// Resolves a class; a hook the class registry installs so activation reaches registered servers.
struct ResolvedClass {
  ClassInfo info;
  ClassFactory factory;
  bool configured = false;  // listed in a COM+ application of the catalog
};
using ClassResolver = std::function<std::optional<ResolvedClass>(std::string_view progId, const Guid* clsid)>;
void setClassResolver(ClassResolver resolver);
// Activation proper: creates the object and, when `withContext`, gives it a context relative to `creator`.
ComPtr<IUnknown> activate(const ResolvedClass& cls, bool withContext, const ObjectContext* creator);
std::optional<ResolvedClass> resolve(std::string_view progId, const Guid* clsid);
}  // namespace detail

}  // namespace platform::com
