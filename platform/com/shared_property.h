// The COM+ shared property manager: process-wide named groups of named (or numbered) properties holding
// Variants, shared by every thread of the process. Created by ProgID "MTxSPM.SharedPropertyGroupManager.1" or
// directly with sharedPropertyGroupManager().
//
// Isolation: LockSetGet makes each single read or write of a property atomic; LockMethod holds the group's lock
// from the first access in a call on an object until that thread's outermost call ends (outside any call it
// behaves as LockSetGet). Release: Standard groups vanish when the last reference to them goes, Process groups
// stay until the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/error.h"
#include "platform/com/variant.h"

namespace platform::com {

enum class LockMode : int32_t { SetGet = 0, Method = 1 };
enum class ReleaseMode : int32_t { Standard = 0, Process = 1 };

inline constexpr std::string_view kSharedPropertyManagerProgId = "MTxSPM.SharedPropertyGroupManager.1";
inline constexpr Guid kSharedPropertyManagerClsid = Guid::literal("{2A005C11-A5DE-11CF-9E66-00AA00A3F464}");

class ISharedProperty : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{2A005C01-A5DE-11CF-9E66-00AA00A3F464}");
  virtual Variant Value() = 0;
  virtual void SetValue(const Variant& value) = 0;

 protected:
  ~ISharedProperty() = default;
};

class ISharedPropertyGroup : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{2A005C07-A5DE-11CF-9E66-00AA00A3F464}");
  // The property at `index`, created (Empty) when absent; *exists tells whether it was there.
  virtual ComPtr<ISharedProperty> CreatePropertyByPosition(int32_t index, bool* exists) = 0;
  // The existing property at `index`; raises E_INVALIDARG when there is none.
  virtual ComPtr<ISharedProperty> PropertyByPosition(int32_t index) = 0;
  virtual ComPtr<ISharedProperty> CreateProperty(std::string_view name, bool* exists) = 0;
  virtual ComPtr<ISharedProperty> Property(std::string_view name) = 0;

 protected:
  ~ISharedPropertyGroup() = default;
};

class ISharedPropertyGroupManager : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{2A005C0D-A5DE-11CF-9E66-00AA00A3F464}");
  // The group `name`, created with *isolation and *release when absent. For an existing group its own modes
  // stay in force and are written back into *isolation and *release; *exists tells whether it was there.
  virtual ComPtr<ISharedPropertyGroup> CreatePropertyGroup(std::string_view name, LockMode* isolation,
                                                           ReleaseMode* release, bool* exists) = 0;
  // The existing group; raises E_INVALIDARG when there is none.
  virtual ComPtr<ISharedPropertyGroup> Group(std::string_view name) = 0;

 protected:
  ~ISharedPropertyGroupManager() = default;
};

// A manager object over the process-wide store.
ComPtr<ISharedPropertyGroupManager> sharedPropertyGroupManager();

}  // namespace platform::com
