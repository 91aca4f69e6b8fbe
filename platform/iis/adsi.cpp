#include "platform/iis/adsi.h"

#include "platform/com/activation.h"
#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"

namespace platform::iis {
namespace {

namespace com = platform::com;
namespace pt = platform::text;

[[noreturn]] void raise(int32_t hresult, const std::string& text) { throw com::ComError(hresult, text); }

// Runs a store call, turning its failure into the ADSI error.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const MetabaseError& e) {
    raise(e.hresult(), e.what());
  }
}

// Which classes may stand below which.
bool allowedBelow(std::string_view parent, std::string_view child) {
  const auto is = [](std::string_view a, const char* b) { return pt::SameText(a, b); };
  if (is(child, "IIsWebServer") || is(child, "IIsApplicationPools")) return is(parent, "IIsWebService");
  if (is(child, "IIsWebVirtualDir") || is(child, "IIsWebDirectory"))
    return is(parent, "IIsWebServer") || is(parent, "IIsWebVirtualDir") || is(parent, "IIsWebDirectory");
  if (is(child, "IIsApplicationPool")) return is(parent, "IIsApplicationPools");
  return false;
}

const char* canonicalClass(std::string_view name) {
  for (const char* c : {"IIsWebServer", "IIsWebVirtualDir", "IIsWebDirectory", "IIsApplicationPool", "IIsApplicationPools"})
    if (pt::SameText(c, name)) return c;
  return nullptr;
}

class MimeMapObject : public com::ComObject<com::IDispatch> {
 public:
  std::string extension, mimeType;
  com::Variant Invoke(std::string_view name, com::InvokeKind kind, std::vector<com::Variant>& args) override {
    const bool put = kind == com::InvokeKind::PropertyPut;
    std::string* field = pt::SameText(name, "Extension") ? &extension : pt::SameText(name, "MimeType") ? &mimeType : nullptr;
    if (!field) throw com::ComError(com::vb::kNotSupported);
    if (put) {
      *field = com::CStr(com::argument(args, 0));
      return {};
    }
    return com::Variant(*field);
  }
};

com::Variant toVariant(const Value& v) {
  switch (v.type) {
    case PropType::Dword: return com::Variant(static_cast<int32_t>(v.number));
    case PropType::Boolean: return com::Variant(v.number != 0);
    case PropType::String: return com::Variant(v.text);
    case PropType::MultiSz: {
      com::Variant::Array items;
      for (const auto& item : v.items) items.emplace_back(item);
      return com::Variant(std::move(items));
    }
    case PropType::MimeMap: {
      com::Variant::Array items;
      for (const auto& item : v.items) {
        auto map = com::makeObject<MimeMapObject>();
        const size_t comma = item.find(',');
        map->extension = item.substr(0, comma);
        map->mimeType = comma == std::string::npos ? "" : item.substr(comma + 1);
        items.emplace_back(com::ComPtr<com::IDispatch>(map.get()));
      }
      return com::Variant(std::move(items));
    }
  }
  return {};
}

std::string itemText(const com::Variant& item, PropType type) {
  if (item.isObject()) {
    if (type != PropType::MimeMap) raise(kCantConvert, "an object is not a value of this property");
    auto dispatch = com::query<com::IDispatch>(item.object());
    if (!dispatch) raise(kCantConvert, "not a MimeMap object");
    std::vector<com::Variant> none;
    return com::CStr(dispatch->Invoke("Extension", com::InvokeKind::PropertyGet, none)) + "," +
           com::CStr(dispatch->Invoke("MimeType", com::InvokeKind::PropertyGet, none));
  }
  if (item.isArray()) raise(kCantConvert, "a nested array is not a value");
  return com::CStr(item);
}

Value fromVariant(const PropertySchema& schema, const com::Variant& v) {
  try {
    switch (schema.type) {
      case PropType::Dword:
        if (v.isArray() || v.isObject() || v.isEmpty() || v.isNull()) break;
        if (const auto* text = v.getIf<std::string>()) {
          // Only numbers: "abc" or "" does not convert.
          if (!com::IsNumeric(v) || text->empty()) break;
        }
        return Value::dword(com::CLngLng(v) > 0x7FFFFFFF ? static_cast<int32_t>(static_cast<uint32_t>(com::CLngLng(v)))
                                                          : com::CLng(v));
      case PropType::Boolean:
        if (v.isArray() || v.isObject() || v.isEmpty() || v.isNull()) break;
        return Value::boolean(com::CBool(v));
      case PropType::String:
        if (v.isArray() || v.isObject() || v.isNull()) break;
        return Value::string(com::CStr(v));
      case PropType::MultiSz:
      case PropType::MimeMap: {
        std::vector<std::string> items;
        if (v.isArray())
          for (const auto& item : v.get<com::Variant::Array>()) items.push_back(itemText(item, schema.type));
        else if (!v.isEmpty() && !v.isNull())
          items.push_back(itemText(v, schema.type));
        return Value::list(schema.type, std::move(items));
      }
    }
  } catch (const com::ComError& e) {
    if (e.number() == kCantConvert) throw;
  }
  raise(kCantConvert, std::string("the value does not convert to the type of ") + schema.name);
}

std::string hostOf(std::string_view& rest) {
  const size_t slash = rest.find('/');
  const std::string host(rest.substr(0, slash));
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return host;
}

class AdsDispatch : public com::ComObject<com::IDispatch> {
 public:
  explicit AdsDispatch(std::shared_ptr<AdsObject> object) : object_(std::move(object)) {}

  com::Variant Invoke(std::string_view name, com::InvokeKind kind, std::vector<com::Variant>& args) override {
    AdsObject& o = *object_;
    const auto is = [&](const char* member) { return pt::SameText(name, member); };
    const auto text = [&](size_t i) { return com::CStr(com::argument(args, i)); };
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) {
      o.put(name, com::argument(args, args.size() - 1));
      return {};
    }
    if (is("Get")) return toVariant(o.get(text(0)));
    if (is("Put")) return o.put(text(0), com::argument(args, 1)), com::Variant();
    if (is("GetInfo")) return o.getInfo(), com::Variant();
    if (is("SetInfo")) return o.setInfo(), com::Variant();
    if (is("Create")) return com::Variant(dispatchOf(o.create(text(0), text(1))));
    if (is("Delete")) return o.remove(text(0), text(1)), com::Variant();
    if (is("AppCreate")) return o.appCreate(com::CBool(com::argument(args, 0))), com::Variant();
    if (is("AppCreate2")) return o.appCreate2(com::CLng(com::argument(args, 0))), com::Variant();
    if (is("AppDelete")) return o.appDelete(), com::Variant();
    if (is("Start")) return o.start(), com::Variant();
    if (is("Stop")) return o.stop(), com::Variant();
    if (is("Pause")) return o.pause(), com::Variant();
    if (is("Continue")) return o.resume(), com::Variant();
    if (is("Status")) return com::Variant(static_cast<int32_t>(o.status()));
    if (is("EnableWebServiceExtension")) return o.enableWebServiceExtension(text(0)), com::Variant();
    if (is("EnableExtensionFile")) return o.enableExtensionFile(text(0)), com::Variant();
    if (is("Class")) return com::Variant(o.className());
    if (is("Name")) return com::Variant(o.name());
    if (is("ADsPath")) return com::Variant(o.adsPath());
    if (is("Parent")) {
      const std::string ads = o.adsPath();
      return com::Variant(ads.substr(0, ads.rfind('/')));
    }
    if (is("_NewEnum")) {
      com::Variant::Array items;
      for (auto& child : o.children()) items.emplace_back(dispatchOf(child));
      return com::Variant(std::move(items));
    }
    return toVariant(o.get(name));
  }

 private:
  std::shared_ptr<AdsObject> object_;
};

}  // namespace

std::shared_ptr<AdsObject> AdsObject::bind(std::string_view raw) {
  return guarded([&] {
    if (!webServerInstalled()) raise(kNotInstalled, "Invalid syntax");
    std::string_view rest = raw;
    std::string path;
    if (rest.size() >= 6 && pt::SameText(rest.substr(0, 6), "IIS://")) {
      rest.remove_prefix(6);
      const std::string host = hostOf(rest);
      const auto profile = platform::machine::currentProfile();
      if (!pt::SameText(host, "LocalHost") && host != "." && !pt::SameText(host, profile.computerName))
        raise(static_cast<int32_t>(0x80070035), "The network path was not found.");  // ERROR_BAD_NETPATH
      if (rest.empty()) raise(kBadPathName, "bad ADSI path");
    }
    path = checkedPath(rest);
    Metabase store = Metabase::open();
    const auto key = store.find(path);
    if (!key) raise(kPathNotFound, "The system cannot find the path specified.");
    return std::shared_ptr<AdsObject>(new AdsObject(key->path, key->className, true));
  });
}

std::string AdsObject::adsPath() const { return "IIS://LocalHost" + path_.substr(3); }

std::string AdsObject::name() const { return path_.substr(path_.rfind('/') + 1); }

void AdsObject::require(std::string_view className, std::string_view what) const {
  if (!pt::SameText(class_, className)) raise(static_cast<int32_t>(0x80004001), std::string(what) + " is not a member of " + class_);
}

Value AdsObject::current(const PropertySchema& schema) {
  if (const auto it = pending_.find(schema.name); it != pending_.end()) return it->second;
  if (!loaded_ && saved_) getInfo();
  if (const auto it = cache_.find(schema.name); it != cache_.end()) return it->second;
  std::optional<Value> inherited;
  if (schema.inherit) {
    const std::string parent = path_.substr(0, path_.rfind('/'));
    if (parent != "/LM") inherited = guarded([&] { return Metabase::open().effective(parent, schema.name); });
  }
  if (!inherited) raise(kPropertyNotFound, std::string("The property ") + schema.name + " has no value here.");
  return *inherited;
}

Value AdsObject::get(std::string_view name) {
  if (const FlagSchema* flag = findFlag(name)) {
    const Value base = current(*findProperty(flag->base));
    return Value::boolean((static_cast<uint32_t>(base.number) & flag->bit) != 0);
  }
  const PropertySchema* schema = findProperty(name);
  if (!schema) raise(kPropertyNotSupported, "The property " + std::string(name) + " is not supported.");
  return current(*schema);
}

void AdsObject::put(std::string_view name, const com::Variant& value) {
  if (const FlagSchema* flag = findFlag(name)) {
    const PropertySchema booleanSchema{flag->name, PropType::Boolean, false};
    return putValue(name, fromVariant(booleanSchema, value));
  }
  const PropertySchema* schema = findProperty(name);
  if (!schema) raise(kPropertyNotSupported, "The property " + std::string(name) + " is not supported.");
  putValue(name, fromVariant(*schema, value));
}

void AdsObject::putValue(std::string_view name, const Value& value) {
  if (const FlagSchema* flag = findFlag(name)) {
    if (value.type != PropType::Boolean) raise(kCantConvert, "a flag takes a Boolean");
    const PropertySchema& base = *findProperty(flag->base);
    Value bits = Value::dword(0);
    try {
      bits = current(base);
    } catch (const com::ComError& e) {
      if (e.number() != kPropertyNotFound) throw;
    }
    auto n = static_cast<uint32_t>(bits.number);
    n = value.number ? (n | flag->bit) : (n & ~flag->bit);
    pending_[base.name] = Value::dword(static_cast<int32_t>(n));
    return;
  }
  const PropertySchema* schema = findProperty(name);
  if (!schema) raise(kPropertyNotSupported, "The property " + std::string(name) + " is not supported.");
  if (value.type != schema->type) raise(kCantConvert, std::string("wrong type for ") + schema->name);
  pending_[schema->name] = value;
}

void AdsObject::getInfo() {
  if (!saved_) return;
  cache_ = guarded([&] { return Metabase::open().ownProperties(path_); });
  pending_.clear();
  loaded_ = true;
}

void AdsObject::setInfo() {
  guarded([&] { Metabase::open().commit(path_, class_, !saved_, pending_); });
  for (auto& [k, v] : pending_) cache_[k] = v;
  pending_.clear();
  saved_ = true;
  loaded_ = true;
}

std::shared_ptr<AdsObject> AdsObject::create(std::string_view className, std::string_view childName) {
  return guarded([&] {
    // A folder name may hold "/" for nested folders ("Root/app"): each part is checked.
    const std::string child = checkedPath(path_ + "/" + std::string(childName));
    const char* cls = canonicalClass(className);
    if (!cls || !allowedBelow(class_, cls))
      raise(kSchemaViolation, std::string(className) + " cannot be created below " + class_);
    Metabase store = Metabase::open();
    if (store.find(child)) raise(kAlreadyExists, "Cannot create a file when that file already exists.");
    const std::string parent = child.substr(0, child.rfind('/'));
    if (!store.find(parent)) raise(kPathNotFound, "The system cannot find the path specified.");
    return std::shared_ptr<AdsObject>(new AdsObject(child, cls, false));
  });
}

void AdsObject::remove(std::string_view className, std::string_view childName) {
  guarded([&] {
    const std::string child = checkedPath(path_ + "/" + std::string(childName));
    Metabase store = Metabase::open();
    const auto key = store.find(child);
    if (!key || !pt::SameText(key->className, className))
      raise(kPathNotFound, "The system cannot find the path specified.");
    store.remove(child);
  });
}

std::vector<std::shared_ptr<AdsObject>> AdsObject::children() {
  return guarded([&] {
    std::vector<std::shared_ptr<AdsObject>> out;
    for (const auto& key : Metabase::open().children(path_))
      out.push_back(std::shared_ptr<AdsObject>(new AdsObject(key.path, key.className, true)));
    return out;
  });
}

void AdsObject::appCreate2(int mode) {
  if (!saved_) setInfo();
  const std::map<std::string, Value> app = {{"AppRoot", Value::string(path_)}, {"AppIsolated", Value::dword(mode)}};
  guarded([&] { Metabase::open().commit(path_, class_, false, app); });
  for (auto& [k, v] : app) cache_[k] = v;
}

void AdsObject::appDelete() {
  if (!saved_) return;
  guarded([&] { Metabase::open().commit(path_, class_, false, {}, {"AppRoot", "AppIsolated"}); });
  cache_.erase("AppRoot");
  cache_.erase("AppIsolated");
}

int AdsObject::status() {
  require("IIsWebServer", "Status");
  try {
    return static_cast<int>(get("ServerState").number);
  } catch (const com::ComError&) {
    return 4;
  }
}

void AdsObject::setState(int state) {
  if (!saved_) raise(kPathNotFound, "The site has not been saved.");
  const std::map<std::string, Value> change = {{"ServerState", Value::dword(state)}};
  guarded([&] { Metabase::open().commit(path_, class_, false, change); });
  cache_["ServerState"] = change.at("ServerState");
}

void AdsObject::start() {
  require("IIsWebServer", "Start");
  setState(2);
}
void AdsObject::stop() {
  require("IIsWebServer", "Stop");
  setState(4);
}
void AdsObject::pause() {
  require("IIsWebServer", "Pause");
  if (status() != 2) raise(kServiceNotActive, "The service has not been started.");
  setState(6);
}
void AdsObject::resume() {
  require("IIsWebServer", "Continue");
  if (status() != 6) raise(kServiceNotActive, "The service is not paused.");
  setState(2);
}

void AdsObject::updateList(std::string_view key, bool byGroup) {
  require("IIsWebService", byGroup ? "EnableWebServiceExtension" : "EnableExtensionFile");
  std::vector<std::string> items;
  try {
    items = get("WebSvcExtRestrictionList").items;
  } catch (const com::ComError& e) {
    if (e.number() != kPropertyNotFound) throw;
  }
  bool found = false;
  for (auto& item : items) {
    // "<allowed>,<file>[,<deletable>,<group>,<description>]"
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t comma = item.find(',', at);
      fields.push_back(item.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    const bool match = byGroup ? fields.size() > 3 && pt::SameText(fields[3], key)
                               : fields.size() > 1 && pt::SameText(fields[1], key);
    if (!match) continue;
    found = true;
    item = "1" + item.substr(item.find(','));
  }
  if (!found) {
    if (byGroup) raise(static_cast<int32_t>(0x80070490), "Element not found.");  // ERROR_NOT_FOUND
    items.push_back("1," + std::string(key));
  }
  const std::map<std::string, Value> change = {{"WebSvcExtRestrictionList", Value::list(PropType::MultiSz, items)}};
  guarded([&] { Metabase::open().commit(path_, class_, false, change); });
  cache_["WebSvcExtRestrictionList"] = change.at("WebSvcExtRestrictionList");
}

void AdsObject::enableWebServiceExtension(std::string_view group) { updateList(group, true); }
void AdsObject::enableExtensionFile(std::string_view file) { updateList(file, false); }

com::ComPtr<com::IDispatch> dispatchOf(std::shared_ptr<AdsObject> object) {
  auto d = com::makeObject<AdsDispatch>(std::move(object));
  return com::ComPtr<com::IDispatch>(d.get());
}

com::ComPtr<com::IDispatch> bindObject(std::string_view path) { return dispatchOf(AdsObject::bind(path)); }

void registerAdsiClasses() {
  com::registerBuiltinClass({com::Guid::literal("{6A5C3C1E-8B3F-4F0D-9E61-2B7D4C8A9E01}"), "MimeMap"},
                            [] { return com::ComPtr<com::IUnknown>(static_cast<com::IDispatch*>(com::makeObject<MimeMapObject>().get())); });
}

}  // namespace platform::iis
