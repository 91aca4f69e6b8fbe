// The frame every public method of TessalyDO and TessalyDOTx runs in: the COM+ object context first, a
// complete vote on success and an abort vote on failure (no vote outside COM+), and the error-source chain
// "*<Class>.<Method> - <old source> <label>" with one blank as separator.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/error.h"
#include "platform/com/object_context.h"

namespace dataobjects {

// Runs body(context, label) at label 100 (the context is taken there); the body advances `label` through its
// steps and leaves it at the vote's label before it returns the result (text, or an object for the creators of
// the business objects).
template <class Body>
auto methodFrame(std::string_view procedure, Body&& body) {
  int label = 100;
  std::shared_ptr<platform::com::ObjectContext> context;
  try {
    context = platform::com::GetObjectContext();
    label = 102;
    auto result = body(context, label);
    if (context) context->SetComplete();
    return result;
  } catch (...) {
    platform::com::ComError error = platform::com::currentError();
    if (context) context->SetAbort();
    platform::com::chainSource(error, procedure, platform::com::kBlankSeparator, std::to_string(label));
    throw error;
  }
}

}  // namespace dataobjects
