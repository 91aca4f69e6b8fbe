// modMTS: object creation through the caller's COM+ object context.
#pragma once

#include <memory>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/object_context.h"

namespace dataobjects::modMTS {

// Without a context: plain creation by ProgID (CreateObject). With one: the context's CreateInstance, so that
// the object joins the caller's activity and, as its class asks, the caller's transaction. A failure keeps its
// number and description; a source that does not begin with "*" becomes "*modMTS.InstantiateObject [<ProgID>]".
platform::com::ComPtr<platform::com::IUnknown> InstantiateObject(
    const std::shared_ptr<platform::com::ObjectContext>& oContext, std::string_view sProgID);

// The same, as interface T (E_NOINTERFACE, with the same source, when the object lacks it).
template <class T>
platform::com::ComPtr<T> InstantiateObjectAs(const std::shared_ptr<platform::com::ObjectContext>& oContext,
                                             std::string_view sProgID);

}  // namespace dataobjects::modMTS

namespace dataobjects::modMTS::detail {
[[noreturn]] void raiseNoInterface(std::string_view sProgID);
}

template <class T>
platform::com::ComPtr<T> dataobjects::modMTS::InstantiateObjectAs(
    const std::shared_ptr<platform::com::ObjectContext>& oContext, std::string_view sProgID) {
  platform::com::ComPtr<T> p = platform::com::query<T>(InstantiateObject(oContext, sProgID));
  if (!p) detail::raiseNoInterface(sProgID);
  return p;
}
