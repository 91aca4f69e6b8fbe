#include "platform/com/shared_property.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/object.h"

namespace platform::com {

namespace {

struct GroupState {
  LockMode isolation;
  ReleaseMode release;
  std::recursive_mutex mutex;
  std::map<std::string, std::shared_ptr<Variant>, std::less<>> named;
  std::map<int32_t, std::shared_ptr<Variant>> positional;
};

struct Store {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<GroupState>, std::less<>> groups;
  std::vector<std::shared_ptr<GroupState>> pinned;  // Process groups live as long as the process
};

Store& store() {
  static Store* s = new Store;  // never destroyed: groups outlive every static object that might use them
  return *s;
}

// Takes the group's lock for one access (LockSetGet) or until the thread's outermost call ends (LockMethod).
// A group held to the end of the call stays alive until it is unlocked, even when its last reference goes first.
class GroupAccess {
 public:
  explicit GroupAccess(const std::shared_ptr<GroupState>& g) : g_(*g) {
    if (g->isolation == LockMode::Method && detail::inCall()) {
      thread_local std::set<GroupState*> held;
      if (held.insert(g.get()).second) {
        g->mutex.lock();
        detail::atOutermostCallEnd([g] {
          held.erase(g.get());
          g->mutex.unlock();
        });
      }
      scoped_ = false;
    } else {
      g->mutex.lock();
    }
  }
  ~GroupAccess() {
    if (scoped_) g_.mutex.unlock();
  }

 private:
  GroupState& g_;
  bool scoped_ = true;
};

std::string text(std::vector<Variant>& args, size_t i) { return CStr(argument(args, i)); }

class SharedProperty : public ComObject<ISharedProperty> {
 public:
  SharedProperty(std::shared_ptr<GroupState> group, std::shared_ptr<Variant> value)
      : group_(std::move(group)), value_(std::move(value)) {}

  Variant Value() override {
    GroupAccess lock(group_);
    return *value_;
  }
  void SetValue(const Variant& value) override {
    GroupAccess lock(group_);
    *value_ = value;
  }
  Variant Invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args) override {
    static const auto map = DispatchMap<SharedProperty>()
                                .getter("Value", [](SharedProperty& p, auto&) { return p.Value(); })
                                .setter("Value", [](SharedProperty& p, auto& a) {
                                  p.SetValue(argument(a, 0));
                                  return Variant();
                                });
    return map.invoke(*this, name, kind, args);
  }

 private:
  std::shared_ptr<GroupState> group_;
  std::shared_ptr<Variant> value_;
};

class SharedPropertyGroup : public ComObject<ISharedPropertyGroup> {
 public:
  explicit SharedPropertyGroup(std::shared_ptr<GroupState> g) : g_(std::move(g)) {}

  ComPtr<ISharedProperty> CreatePropertyByPosition(int32_t index, bool* exists) override {
    return create(g_->positional, index, exists);
  }
  ComPtr<ISharedProperty> PropertyByPosition(int32_t index) override { return existing(g_->positional, index); }
  ComPtr<ISharedProperty> CreateProperty(std::string_view name, bool* exists) override {
    return create(g_->named, name, exists);
  }
  ComPtr<ISharedProperty> Property(std::string_view name) override { return existing(g_->named, name); }

  Variant Invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args) override {
    static const auto map =
        DispatchMap<SharedPropertyGroup>()
            .method("CreateProperty",
                    [](SharedPropertyGroup& g, std::vector<Variant>& a) {
                      bool exists = false;
                      Variant r = g.CreateProperty(text(a, 0), &exists);
                      if (a.size() > 1) a[1] = exists;
                      return r;
                    })
            .method("CreatePropertyByPosition",
                    [](SharedPropertyGroup& g, std::vector<Variant>& a) {
                      bool exists = false;
                      Variant r = g.CreatePropertyByPosition(CLng(argument(a, 0)), &exists);
                      if (a.size() > 1) a[1] = exists;
                      return r;
                    })
            .getter("Property",
                    [](SharedPropertyGroup& g, std::vector<Variant>& a) { return Variant(g.Property(text(a, 0))); })
            .getter("PropertyByPosition", [](SharedPropertyGroup& g, std::vector<Variant>& a) {
              return Variant(g.PropertyByPosition(CLng(argument(a, 0))));
            });
    return map.invoke(*this, name, kind, args);
  }

 private:
  template <class Map, class Key>
  ComPtr<ISharedProperty> create(Map& map, const Key& key, bool* exists) {
    GroupAccess lock(g_);
    auto it = map.find(key);
    const bool found = it != map.end();
    if (!found) it = map.emplace(typename Map::key_type(key), std::make_shared<Variant>()).first;
    if (exists) *exists = found;
    return makeObject<SharedProperty>(g_, it->second);
  }
  template <class Map, class Key>
  ComPtr<ISharedProperty> existing(Map& map, const Key& key) {
    GroupAccess lock(g_);
    auto it = map.find(key);
    if (it == map.end()) throw ComError(kEInvalidArg, "The shared property does not exist.");
    return makeObject<SharedProperty>(g_, it->second);
  }

  std::shared_ptr<GroupState> g_;
};

class SharedPropertyGroupManager : public ComObject<ISharedPropertyGroupManager> {
 public:
  ComPtr<ISharedPropertyGroup> CreatePropertyGroup(std::string_view name, LockMode* isolation,
                                                   ReleaseMode* release, bool* exists) override {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.groups.find(name);
    std::shared_ptr<GroupState> g = it != s.groups.end() ? it->second.lock() : nullptr;
    if (exists) *exists = g != nullptr;
    if (g) {
      if (isolation) *isolation = g->isolation;
      if (release) *release = g->release;
    } else {
      g = std::make_shared<GroupState>();
      g->isolation = isolation ? *isolation : LockMode::SetGet;
      g->release = release ? *release : ReleaseMode::Standard;
      s.groups[std::string(name)] = g;
      if (g->release == ReleaseMode::Process) s.pinned.push_back(g);
    }
    return makeObject<SharedPropertyGroup>(std::move(g));
  }

  ComPtr<ISharedPropertyGroup> Group(std::string_view name) override {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.groups.find(name);
    std::shared_ptr<GroupState> g = it != s.groups.end() ? it->second.lock() : nullptr;
    if (!g) throw ComError(kEInvalidArg, "The shared property group does not exist.");
    return makeObject<SharedPropertyGroup>(std::move(g));
  }

  Variant Invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args) override {
    static const auto map =
        DispatchMap<SharedPropertyGroupManager>()
            .method("CreatePropertyGroup",
                    [](SharedPropertyGroupManager& m, std::vector<Variant>& a) {
                      auto isolation = static_cast<LockMode>(CLng(argument(a, 1)));
                      auto release = static_cast<ReleaseMode>(CLng(argument(a, 2)));
                      bool exists = false;
                      Variant r = m.CreatePropertyGroup(text(a, 0), &isolation, &release, &exists);
                      a[1] = static_cast<int32_t>(isolation);
                      a[2] = static_cast<int32_t>(release);
                      if (a.size() > 3) a[3] = exists;
                      return r;
                    })
            .getter("Group", [](SharedPropertyGroupManager& m, std::vector<Variant>& a) {
              return Variant(m.Group(text(a, 0)));
            });
    return map.invoke(*this, name, kind, args);
  }
};

const bool kRegistered = [] {
  registerBuiltinClass({kSharedPropertyManagerClsid, std::string(kSharedPropertyManagerProgId),
                        TransactionAttribute::Ignored},
                       [] { return ComPtr<IUnknown>(sharedPropertyGroupManager()); });
  return true;
}();

}  // namespace

ComPtr<ISharedPropertyGroupManager> sharedPropertyGroupManager() {
  return makeObject<SharedPropertyGroupManager>();
}

}  // namespace platform::com
