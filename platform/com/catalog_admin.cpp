#include "platform/com/catalog_admin.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/catalog.h"
#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/com/registry_access.h"

namespace platform::com {

namespace {

using machine::HKEY_LOCAL_MACHINE;

// What distinguishes the collections: the property that is the key (empty: a generated GUID), the property
// that is the name, and the child collections an item has.
struct Schema {
  std::string_view name, keyProperty, nameProperty;
  std::vector<std::string_view> children;
};

const Schema kSchemas[] = {
    {"Applications", "ID", "Name", {"Components", "Roles"}},
    {"Components", "CLSID", "Name", {"RolesForComponent"}},
    {"Roles", "Name", "Name", {"UsersInRole"}},
    {"UsersInRole", "", "User", {}},
    {"RolesForComponent", "Name", "Name", {}},
};

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const Schema* schemaOf(std::string_view name) {
  for (const Schema& s : kSchemas)
    if (equalNoCase(s.name, name)) return &s;
  return nullptr;
}

[[noreturn]] void refuse(std::string what) { throw ComError(kCatalogObjectErrors, "COMAdminCatalog", std::move(what)); }

std::string newKey() {
  static std::mutex mutex;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mutex);
  Guid g;
  for (size_t i = 0; i < 16; i += 8) {
    uint64_t r = rng();
    for (size_t b = 0; b < 8; ++b) g.bytes[i + b] = static_cast<uint8_t>(r >> (8 * b));
  }
  g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);  // version 4
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
  return g.str();
}

struct ItemState {
  std::string key;  // the sub-key name; empty until the item is saved for a generated key
  std::vector<std::pair<std::string, Variant>> properties;
  bool dirty = false;
  bool stored = false;

  Variant get(std::string_view name) const {
    for (const auto& [n, v] : properties)
      if (equalNoCase(n, name)) return v;
    return {};
  }
  void set(std::string_view name, const Variant& value) {
    dirty = true;
    for (auto& [n, v] : properties)
      if (equalNoCase(n, name)) {
        v = value;
        return;
      }
    properties.emplace_back(std::string(name), value);
  }
};

class CatalogObject : public DispatchObject<CatalogObject, ICatalogObject> {
 public:
  CatalogObject(const Schema& schema, std::shared_ptr<ItemState> state) : schema_(schema), state_(std::move(state)) {}

  Variant Key() override {
    if (!schema_.keyProperty.empty()) return state_->get(schema_.keyProperty);
    return Variant(state_->key);
  }
  Variant Name() override { return state_->get(schema_.nameProperty); }
  Variant Value(std::string_view property) override { return state_->get(property); }
  void SetValue(std::string_view property, const Variant& value) override { state_->set(property, value); }

  static const DispatchMap<CatalogObject>& dispatchMap() {
    static const auto map = DispatchMap<CatalogObject>()
                                .getter("Key", [](CatalogObject& o, std::vector<Variant>&) { return o.Key(); })
                                .getter("Name", [](CatalogObject& o, std::vector<Variant>&) { return o.Name(); })
                                .getter("Value",
                                        [](CatalogObject& o, std::vector<Variant>& a) {
                                          return o.Value(CStr(argument(a, 0)));
                                        })
                                .setter("Value", [](CatalogObject& o, std::vector<Variant>& a) {
                                  o.SetValue(CStr(argument(a, 0)), argument(a, 1));
                                  return Variant();
                                });
    return map;
  }

 private:
  const Schema& schema_;
  std::shared_ptr<ItemState> state_;
};

class CatalogCollection : public DispatchObject<CatalogCollection, ICatalogCollection> {
 public:
  CatalogCollection(const Schema& schema, std::string path) : schema_(schema), path_(std::move(path)) {}

  void Populate() override {
    items_.clear();
    removed_.clear();
    for (const std::string& sub : reg::subKeys(HKEY_LOCAL_MACHINE, path_)) {
      auto item = std::make_shared<ItemState>();
      item->key = sub;
      item->properties = reg::variants(HKEY_LOCAL_MACHINE, path_ + "\\" + sub);
      item->stored = true;
      items_.push_back(std::move(item));
    }
  }
  int32_t Count() override { return static_cast<int32_t>(items_.size()); }
  ComPtr<ICatalogObject> Item(int32_t index) override { return makeObject<CatalogObject>(schema_, at(index)); }
  ComPtr<ICatalogObject> Add() override {
    auto item = std::make_shared<ItemState>();
    item->dirty = true;
    if (schema_.keyProperty == "ID") item->set("ID", Variant(newKey()));
    items_.push_back(item);
    return makeObject<CatalogObject>(schema_, item);
  }
  void Remove(int32_t index) override {
    std::shared_ptr<ItemState> item = at(index);
    if (item->stored) removed_.push_back(item);
    items_.erase(items_.begin() + index);
  }
  int32_t SaveChanges() override {
    int32_t changed = 0;
    for (const auto& item : removed_) {
      reg::deleteTree(HKEY_LOCAL_MACHINE, path_ + "\\" + item->key);
      if (isApplications()) catalog::removeApplicationPassword(item->key);
      ++changed;
    }
    removed_.clear();
    for (const auto& item : items_) {
      if (!item->dirty) continue;
      std::string key = schema_.keyProperty.empty() ? (item->key.empty() ? newKey() : item->key)
                                                    : CStr(item->get(schema_.keyProperty));
      if (key.empty() || key.find('\\') != std::string::npos)
        refuse("The catalog refuses the key \"" + key + "\" in " + std::string(schema_.name) + ".");
      if (item->stored && key != item->key) reg::deleteTree(HKEY_LOCAL_MACHINE, path_ + "\\" + item->key);
      item->key = key;
      const std::string itemPath = path_ + "\\" + key;
      for (const auto& [name, value] : item->properties) {
        // The identity password goes to the secret store, never into the registry's text.
        if (isApplications() && equalNoCase(name, "Password")) {
          if (!value.isEmpty()) catalog::storeApplicationPassword(key, CStr(value));
          continue;
        }
        reg::setVariant(HKEY_LOCAL_MACHINE, itemPath, name, value);
      }
      if (item->properties.empty()) reg::setString(HKEY_LOCAL_MACHINE, itemPath, "", "");  // the key itself
      item->dirty = false;
      item->stored = true;
      ++changed;
    }
    return changed;
  }
  ComPtr<ICatalogCollection> GetCollection(std::string_view name, const Variant& parentKey) override {
    const Schema* child = schemaOf(name);
    if (!child || std::find_if(schema_.children.begin(), schema_.children.end(), [&](std::string_view c) {
                    return equalNoCase(c, name);
                  }) == schema_.children.end())
      refuse("No collection " + std::string(name) + " below " + std::string(schema_.name) + ".");
    const std::string key = CStr(parentKey);
    if (key.empty() || key.find('\\') != std::string::npos) refuse("No item with the key \"" + key + "\".");
    return makeObject<CatalogCollection>(*child, path_ + "\\" + key + "\\" + std::string(child->name));
  }

  static const DispatchMap<CatalogCollection>& dispatchMap() {
    using C = CatalogCollection;
    using A = std::vector<Variant>;
    static const auto map =
        DispatchMap<C>()
            .method("Populate", [](C& c, A&) { c.Populate(); return Variant(); })
            .getter("Count", [](C& c, A&) { return Variant(c.Count()); })
            .getter("Item", [](C& c, A& a) { return Variant(c.Item(CLng(argument(a, 0)))); })
            .method("Add", [](C& c, A&) { return Variant(c.Add()); })
            .method("Remove", [](C& c, A& a) { c.Remove(CLng(argument(a, 0))); return Variant(); })
            .method("SaveChanges", [](C& c, A&) { return Variant(c.SaveChanges()); })
            .method("GetCollection",
                    [](C& c, A& a) { return Variant(c.GetCollection(CStr(argument(a, 0)), argument(a, 1))); });
    return map;
  }

 private:
  std::shared_ptr<ItemState> at(int32_t index) {
    if (index < 0 || index >= Count()) throw ComError(kEInvalidArg);
    return items_[static_cast<size_t>(index)];
  }

  bool isApplications() const { return &schema_ == &kSchemas[0]; }

  const Schema& schema_;
  std::string path_;
  std::vector<std::shared_ptr<ItemState>> items_;
  std::vector<std::shared_ptr<ItemState>> removed_;
};

class AdminCatalog : public DispatchObject<AdminCatalog, ICOMAdminCatalog> {
 public:
  ComPtr<ICatalogCollection> GetCollection(std::string_view name) override {
    if (!equalNoCase(name, "Applications")) refuse("No top-level collection " + std::string(name) + ".");
    return makeObject<CatalogCollection>(kSchemas[0], catalog::applicationsKey());
  }

  void ImportComponent(std::string_view application, std::string_view progIdOrClsid) override {
    const std::string appId = findApplication(application);
    std::optional<ClassRegistration> cls;
    if (std::optional<Guid> id = Guid::parse(progIdOrClsid)) cls = lookupClass(*id);
    else cls = lookupClass(progIdOrClsid);
    if (!cls) refuse("The class " + std::string(progIdOrClsid) + " is not registered.");
    catalog::configureComponent({cls->clsid, appId, cls->progId, cls->attribute});
  }

  void ShutdownApplication(std::string_view application) override { findApplication(application); }

  static const DispatchMap<AdminCatalog>& dispatchMap() {
    using C = AdminCatalog;
    using A = std::vector<Variant>;
    static const auto map =
        DispatchMap<C>()
            .method("GetCollection", [](C& c, A& a) { return Variant(c.GetCollection(CStr(argument(a, 0)))); })
            .method("ImportComponent",
                    [](C& c, A& a) {
                      c.ImportComponent(CStr(argument(a, 0)), CStr(argument(a, 1)));
                      return Variant();
                    })
            .method("ShutdownApplication", [](C& c, A& a) {
              c.ShutdownApplication(CStr(argument(a, 0)));
              return Variant();
            });
    return map;
  }

 private:
  // The key of the application with that name (exactly) or that key.
  static std::string findApplication(std::string_view application) {
    const std::string apps = catalog::applicationsKey();
    for (const std::string& key : reg::subKeys(HKEY_LOCAL_MACHINE, apps)) {
      if (equalNoCase(key, application)) return key;
      if (reg::getString(HKEY_LOCAL_MACHINE, apps + "\\" + key, "Name") == application) return key;
    }
    refuse("No COM+ application " + std::string(application) + ".");
  }
};

const bool kRegistered = [] {
  registerBuiltinClass({kAdminCatalogClsid, std::string(kAdminCatalogProgId), TransactionAttribute::Ignored},
                       [] { return ComPtr<IUnknown>(adminCatalog()); });
  return true;
}();

}  // namespace

ComPtr<ICOMAdminCatalog> adminCatalog() { return makeObject<AdminCatalog>(); }

}  // namespace platform::com
