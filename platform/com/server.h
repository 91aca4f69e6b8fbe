// In-process COM servers: shared libraries that export three C entry points.
//
//   int32_t QelDllGetClassObject(const char* clsid, void** factory)
//       our own ABI: clsid in registry form; *factory receives an IClassFactory* (reference counted); returns
//       0 (S_OK) or REGDB_E_CLASSNOTREG / an error HRESULT.
//   int32_t DllRegisterServer(void)     writes the registry entries of every class of the library
//   int32_t DllUnregisterServer(void)   removes them
// The two self-registration entries carry Windows' names and signatures, so that whatever registers a library
// as Windows does (regsvr32, the "Register Library" statement) finds them.
//
// Registration writes, for each class (HKCR is HKLM\SOFTWARE\Classes of the registry store):
//   HKCR\<ProgID>\(default) = description,  HKCR\<ProgID>\CLSID\(default) = {clsid}
//   HKCR\CLSID\{clsid}\(default) = description,  ...\ProgID\(default) = ProgID,
//   ...\InprocServer32\(default) = the library's path on this host,  ThreadingModel = "Apartment"
// and the class's declared transaction attribute into the COM+ catalog store (catalog.h).
//
// A server library lists its classes and exports the entry points with one macro:
//
//   const platform::com::ServerClass kClasses[] = {
//     {"Tessaly_DO.TessalyDO", platform::com::Guid::literal("{...}"), TransactionAttribute::Supported,
//      "TessalyDO", &platform::com::createInstance<TessalyDO>},
//   };
//   QEL_COM_SERVER("Tessaly_DO", kClasses)
//
// and is built with qel_com_server(<target>) (CMake), which keeps the static libraries it links private to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/object_context.h"
#include "platform/com/type_library.h"
#include "platform/com/unknown.h"

namespace platform::com {

class IClassFactory : public IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{00000001-0000-0000-C000-000000000046}");
  // A new object of the factory's class.
  virtual ComPtr<IUnknown> CreateInstance() = 0;

 protected:
  ~IClassFactory() = default;
};

struct ServerClass {
  const char* progId;
  Guid clsid;
  TransactionAttribute attribute;
  const char* description;
  ComPtr<IUnknown> (*create)();
};

template <class T>
ComPtr<IUnknown> createInstance() {
  return query<IUnknown>(makeObject<T>());
}

// The entry points' implementations; `self` is any address inside the server library (to find its path).
int32_t serverGetClassObject(const char* project, const ServerClass* classes, size_t count, const char* clsid,
                             void** factory);
// With `typeLibrary`, the library's type library is registered too (its file: the server library) and each
// class names it under its CLSID key.
int32_t serverRegister(const ServerClass* classes, size_t count, const void* self,
                       const TypeLibraryAttributes* typeLibrary = nullptr);
int32_t serverUnregister(const ServerClass* classes, size_t count, const TypeLibraryAttributes* typeLibrary = nullptr);

}  // namespace platform::com

#define QEL_COM_EXPORT extern "C" __attribute__((visibility("default")))

#define QEL_COM_SERVER(PROJECT, CLASSES) QEL_COM_SERVER_WITH_TYPE_LIBRARY(PROJECT, CLASSES, nullptr)

// A server whose library carries a type library (a TypeLibraryAttributes pointer).
#define QEL_COM_SERVER_WITH_TYPE_LIBRARY(PROJECT, CLASSES, TYPE_LIBRARY)                                     \
  QEL_COM_EXPORT int32_t QelDllGetClassObject(const char* clsid, void** factory) {                           \
    return ::platform::com::serverGetClassObject(PROJECT, CLASSES, std::size(CLASSES), clsid, factory);      \
  }                                                                                                          \
  QEL_COM_EXPORT int32_t DllRegisterServer(void) {                                                           \
    return ::platform::com::serverRegister(CLASSES, std::size(CLASSES),                                      \
                                           reinterpret_cast<const void*>(&QelDllGetClassObject), TYPE_LIBRARY); \
  }                                                                                                          \
  QEL_COM_EXPORT int32_t DllUnregisterServer(void) {                                                         \
    return ::platform::com::serverUnregister(CLASSES, std::size(CLASSES), TYPE_LIBRARY);                     \
  }
