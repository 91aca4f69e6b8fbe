#include "tools/comcall/comcall.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/com/object_context.h"
#include "platform/com/variant.h"
#include "platform/machine/machine_root.h"
#include "platform/text/usage.h"

namespace tools::comcall {

using namespace platform::com;

namespace {

constexpr const char* kUsageText =
    "usage: comcall [--root DIR] [--register LIBRARY]... [--transaction] PROGID METHOD [ARG...] "
    "[-- METHOD [ARG...]]...";

void printError(const ComError& e, std::ostream& out) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(e.number()));
  out << "Number: " << e.number() << " (" << hex << ")\n"
      << "Source: " << e.source() << "\n"
      << "Description: " << e.description() << "\n";
}

// Makes the calls on the object; raises the first error.
void callAll(const ComPtr<IUnknown>& created, const Options& options, std::ostream& out) {
  ComPtr<IDispatch> object = query<IDispatch>(created);
  if (!object) throw ComError(vb::kNotSupported, "comcall", "The object has no late-bound interface");
  for (const Call& call : options.calls) {
    std::vector<Variant> args;
    args.reserve(call.arguments.size());
    for (const std::string& a : call.arguments) args.emplace_back(a);
    Variant result = object->Invoke(call.method, InvokeKind::Method, args);
    if (!IsEmpty(result)) out << CStr(result) << "\n";
    out.flush();
  }
}

}  // namespace

bool parseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0 && args[i] != "--"; ++i) {
    const std::string& a = args[i];
    if (a == "--transaction") {
      options.transaction = true;
    } else if (a == "--root" || a == "--register") {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      (a == "--root" ? options.root : options.libraries.emplace_back()) = args[++i];
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (i >= args.size()) {
    if (!options.libraries.empty()) return true;  // registration alone
    error = "a ProgID is needed";
    return false;
  }
  options.progId = args[i++];
  // The rest: calls separated by "--", each a method name and its arguments.
  std::vector<std::vector<std::string>> groups(1);
  for (; i < args.size(); ++i) {
    if (args[i] == "--") groups.emplace_back();
    else groups.back().push_back(args[i]);
  }
  for (auto& group : groups) {
    if (group.empty() || group.front().empty()) {
      error = "a method name is needed";
      return false;
    }
    options.calls.push_back({group.front(), std::vector<std::string>(group.begin() + 1, group.end())});
  }
  return true;
}

int run(const Options& options, std::ostream& out) {
  try {
    if (!options.root.empty()) platform::machine::setMachineRoot(options.root);
    for (const std::string& library : options.libraries) {
      int32_t hr = registerServerLibrary(library);
      if (hr != 0) throw ComError(hr, "comcall", "Registration of " + library + " failed");
    }
    if (options.progId.empty()) return kOk;
    if (!options.transaction) {
      callAll(CreateObject(options.progId), options, out);
      return kOk;
    }
    // The caller as a transactional business object: the root of the transaction.
    std::shared_ptr<ObjectContext> root = ObjectContext::create(nullptr, TransactionAttribute::Required);
    std::exception_ptr failure;
    {
      ContextCall scope(root);
      try {
        callAll(root->CreateInstance(options.progId), options, out);
        root->SetComplete();
      } catch (...) {
        failure = std::current_exception();
        root->SetAbort();
      }
    }  // the transaction ends here: committed, or rolled back (CONTEXT_E_ABORTED when a vote doomed it)
    if (failure) std::rethrow_exception(failure);
    return kOk;
  } catch (...) {
    printError(currentError(), out);
    out.flush();
    return kComFailure;
  }
}

int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (platform::text::AsksForUsage(args)) {
    out << kUsageText << "\n";
    return kOk;
  }
  Options options;
  std::string error;
  if (!parseArguments(args, options, error)) {
    err << "comcall: " << error << "\n" << kUsageText << "\n";
    return kUsage;
  }
  return run(options, out);
}

}  // namespace tools::comcall
