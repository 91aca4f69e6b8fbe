#include "dataobjects/shared/mod_mts.h"

#include <string>

#include "platform/com/error.h"

namespace dataobjects::modMTS {

namespace {

std::string source(std::string_view sProgID) { return "*modMTS.InstantiateObject [" + std::string(sProgID) + "]"; }

}  // namespace

platform::com::ComPtr<platform::com::IUnknown> InstantiateObject(
    const std::shared_ptr<platform::com::ObjectContext>& oContext, std::string_view sProgID) {
  try {
    if (!oContext) return platform::com::CreateObject(sProgID);  // [104, 106]
    return oContext->CreateInstance(sProgID);                     // [110]
  } catch (...) {
    platform::com::ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*') e.setSource(source(sProgID));
    throw e;
  }
}

namespace detail {
void raiseNoInterface(std::string_view sProgID) {
  throw platform::com::ComError(platform::com::kENoInterface, source(sProgID),
                                std::string(platform::com::runtimeErrorText(platform::com::kENoInterface)));
}
}  // namespace detail

}  // namespace dataobjects::modMTS
