// The interfaces of the test server, shared by the server and its callers.
#pragma once

#include "platform/com/variant.h"

namespace platform::com::testing {

inline constexpr Guid kCounterClsid = Guid::literal("{5B0F3E2A-9C41-4D6B-8E7F-1A2B3C4D5E01}");
inline constexpr Guid kPlainClsid = Guid::literal("{5B0F3E2A-9C41-4D6B-8E7F-1A2B3C4D5E02}");

class ICounter : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{5B0F3E2A-9C41-4D6B-8E7F-1A2B3C4D5E10}");
  virtual int32_t Add(int32_t n) = 0;
  virtual bool InTransaction() = 0;

 protected:
  ~ICounter() = default;
};

}  // namespace platform::com::testing
