#include "platform/com/class_registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/activation.h"
#include "platform/com/catalog.h"
#include "platform/com/error.h"
#include "platform/com/registry_access.h"
#include "platform/com/server.h"

namespace platform::com {

namespace {

using machine::HKEY_CLASSES_ROOT;

constexpr const char* kGetClassObject = "QelDllGetClassObject";
constexpr const char* kRegisterServer = "DllRegisterServer";
constexpr const char* kUnregisterServer = "DllUnregisterServer";

std::string clsidKey(const Guid& clsid) { return "CLSID\\" + clsid.str(); }

// Server libraries stay loaded for the life of the process, as COM keeps them while objects may live.
void* loadLibrary(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, void*>* loaded = new std::map<std::string, void*>;
  std::lock_guard lock(mutex);
  auto it = loaded->find(path);
  if (it != loaded->end()) return it->second;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) (*loaded)[path] = handle;
  return handle;
}

ComPtr<IUnknown> createFromServer(const std::string& path, const Guid& clsid) {
  void* handle = loadLibrary(path);
  if (!handle) throw ComError(vb::kCantCreateObject);
  using GetClassObject = int32_t (*)(const char*, void**);
  auto get = reinterpret_cast<GetClassObject>(dlsym(handle, kGetClassObject));
  if (!get) throw ComError(vb::kCantCreateObject);
  void* raw = nullptr;
  const std::string text = clsid.str();
  if (int32_t hr = get(text.c_str(), &raw); hr != 0 || !raw) throw ComError(hr ? hr : vb::kCantCreateObject);
  ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory*>(raw));
  return factory->CreateInstance();
}

std::optional<detail::ResolvedClass> resolveRegistered(std::string_view progId, const Guid* clsid) {
  std::optional<ClassRegistration> reg = clsid ? lookupClass(*clsid) : lookupClass(progId);
  if (!reg || reg->serverPath.empty()) return std::nullopt;
  detail::ResolvedClass r;
  r.info = ClassInfo{reg->clsid, reg->progId, catalog::effectiveAttribute(reg->clsid)};
  r.configured = catalog::configuredComponent(reg->clsid).has_value();
  r.factory = [path = reg->serverPath, id = reg->clsid] { return createFromServer(path, id); };
  return r;
}

const bool kResolverInstalled = [] {
  detail::setClassResolver(&resolveRegistered);
  return true;
}();

int32_t callEntry(const std::filesystem::path& library, const char* entry) {
  void* handle = loadLibrary(library.string());
  if (!handle) throw ComError(vb::kFileNotFound, "COM registry", std::string("Cannot load ") + library.string());
  auto fn = reinterpret_cast<int32_t (*)()>(dlsym(handle, entry));
  if (!fn) throw ComError(kEFail, "COM registry", library.string() + " exports no " + entry);
  return fn();
}

}  // namespace

void registerClass(const ClassRegistration& r) {
  const std::string key = clsidKey(r.clsid);
  reg::setString(HKEY_CLASSES_ROOT, r.progId, "", r.description);
  reg::setString(HKEY_CLASSES_ROOT, r.progId + "\\CLSID", "", r.clsid.str());
  reg::setString(HKEY_CLASSES_ROOT, key, "", r.description);
  reg::setString(HKEY_CLASSES_ROOT, key + "\\ProgID", "", r.progId);
  reg::setString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", r.serverPath);
  reg::setString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", r.threadingModel);
  catalog::setDeclaredAttribute(r.clsid, r.attribute);
}

void unregisterClass(const Guid& clsid, std::string_view progId) {
  if (!progId.empty()) reg::deleteTree(HKEY_CLASSES_ROOT, progId);
  reg::deleteTree(HKEY_CLASSES_ROOT, clsidKey(clsid));
  catalog::removeDeclaredAttribute(clsid);
}

std::optional<ClassRegistration> lookupClass(const Guid& clsid) {
  const std::string key = clsidKey(clsid);
  if (!reg::keyExists(HKEY_CLASSES_ROOT, key)) return std::nullopt;
  ClassRegistration r;
  r.clsid = clsid;
  r.description = reg::getString(HKEY_CLASSES_ROOT, key, "").value_or("");
  r.progId = reg::getString(HKEY_CLASSES_ROOT, key + "\\ProgID", "").value_or("");
  r.serverPath = reg::getString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "").value_or("");
  r.threadingModel = reg::getString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel").value_or("");
  r.attribute = catalog::declaredAttribute(clsid).value_or(TransactionAttribute::NotSupported);
  return r;
}

std::optional<ClassRegistration> lookupClass(std::string_view progId) {
  if (progId.empty()) return std::nullopt;
  std::optional<std::string> text = reg::getString(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", "");
  if (!text) return std::nullopt;
  std::optional<Guid> clsid = Guid::parse(*text);
  if (!clsid) return std::nullopt;
  std::optional<ClassRegistration> r = lookupClass(*clsid);
  if (r && r->progId.empty()) r->progId = std::string(progId);
  return r;
}

int32_t registerServerLibrary(const std::filesystem::path& library) { return callEntry(library, kRegisterServer); }
int32_t unregisterServerLibrary(const std::filesystem::path& library) {
  return callEntry(library, kUnregisterServer);
}

// The server side of the entry points.

namespace {

class ServerClassFactory : public ComObject<IClassFactory> {
 public:
  ServerClassFactory(std::string project, ComPtr<IUnknown> (*create)()) : project_(std::move(project)), create_(create) {}
  ComPtr<IUnknown> CreateInstance() override {
    ErrorSourceScope scope(project_);
    ComPtr<IUnknown> object = create_();
    if (ComPtr<IObjectContextHost> host = query<IObjectContextHost>(object)) host->setProject(project_);
    return object;
  }

 private:
  std::string project_;
  ComPtr<IUnknown> (*create_)();
};

template <class F>
int32_t guarded(F&& f) {
  try {
    f();
    return 0;
  } catch (...) {
    // A failure answers a failure HRESULT: a Win32 code (the registry's, positive) becomes one.
    const int32_t n = currentError().number();
    if (n < 0) return n;
    return n ? static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(n) & 0xFFFFu)) : kEFail;
  }
}

}  // namespace

int32_t serverGetClassObject(const char* project, const ServerClass* classes, size_t count, const char* clsid,
                             void** factory) {
  if (!factory) return kEInvalidPointer;
  *factory = nullptr;
  std::optional<Guid> id = clsid ? Guid::parse(clsid) : std::nullopt;
  if (!id) return kClassNotRegistered;
  for (size_t i = 0; i < count; ++i) {
    if (classes[i].clsid == *id) {
      ComPtr<IClassFactory> f = makeObject<ServerClassFactory>(project, classes[i].create);
      *factory = f.detach();
      return 0;
    }
  }
  return kClassNotRegistered;
}

int32_t serverRegister(const ServerClass* classes, size_t count, const void* self,
                       const TypeLibraryAttributes* typeLibrary) {
  Dl_info info{};
  if (!dladdr(self, &info) || !info.dli_fname) return kEFail;
  const std::filesystem::path library = std::filesystem::absolute(info.dli_fname).lexically_normal();
  const std::string path = library.string();
  return guarded([&] {
    for (size_t i = 0; i < count; ++i) {
      registerClass({classes[i].clsid, classes[i].progId, classes[i].description, path, "Apartment",
                     classes[i].attribute});
      if (typeLibrary)
        reg::setString(HKEY_CLASSES_ROOT, clsidKey(classes[i].clsid) + "\\TypeLib", "", typeLibrary->libid.str());
    }
    if (typeLibrary) RegisterTypeLib(*typeLibrary, path, library.parent_path().string());
  });
}

int32_t serverUnregister(const ServerClass* classes, size_t count, const TypeLibraryAttributes* typeLibrary) {
  return guarded([&] {
    for (size_t i = 0; i < count; ++i) unregisterClass(classes[i].clsid, classes[i].progId);
    if (typeLibrary)
      UnRegisterTypeLib(typeLibrary->libid, typeLibrary->majorVersion, typeLibrary->minorVersion, typeLibrary->lcid,
                        typeLibrary->sysKind);
  });
}

}  // namespace platform::com
