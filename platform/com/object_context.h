// The COM+ object context: each object activated inside COM+ has one, holding its transaction and its votes.
//
// Votes follow COM+: SetComplete (consistent, done), SetAbort (inconsistent, done), EnableCommit (consistent,
// not done), DisableCommit (inconsistent, not done). When a call on an object ends with its done bit set the
// object is deactivated: an inconsistent object dooms its transaction; the root object of a transaction ends
// it, committing every enlisted resource in enlistment order when the root is consistent and nothing doomed the
// transaction, and rolling all of them back otherwise. A root that is released without having voted done ends
// its transaction the same way. A root that votes complete in a doomed transaction makes its call fail with
// CONTEXT_E_ABORTED.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/transaction.h"
#include "platform/com/unknown.h"

namespace platform::com {

// Transaction attribute of a class, numbered as the COM+ catalog numbers its "Transaction" property.
enum class TransactionAttribute : uint32_t { Ignored = 0, NotSupported = 1, Supported = 2, Required = 3, RequiresNew = 4 };

class TransactionImpl;

class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
 public:
  // The context of an object activated with `attribute` by a creator whose context is `creator` (none for a
  // creator outside COM+): Required joins the creator's transaction or starts one, RequiresNew starts one,
  // Supported joins the creator's when there is one, NotSupported and Ignored run without.
  static std::shared_ptr<ObjectContext> create(const ObjectContext* creator, TransactionAttribute attribute);
  ~ObjectContext();

  void SetComplete();
  void SetAbort();
  void EnableCommit();
  void DisableCommit();
  bool IsInTransaction() const;
  // Creates an object by ProgID inside this context's activity: it gets a context of its own whose transaction
  // follows its class's attribute relative to this context. Raises the activation errors of CreateObject.
  ComPtr<IUnknown> CreateInstance(std::string_view progId);

  // The transaction, or nullptr.
  Transaction* transaction() const;
  TransactionAttribute attribute() const { return attribute_; }
  bool isRoot() const { return root_; }
  bool done() const { return done_; }
  bool consistent() const { return consistent_; }

 private:
  friend class ContextCall;
  ObjectContext() = default;
  // Called at the end of a call: deactivates a done object. Returns false when a root that wanted to commit
  // saw its transaction abort.
  bool endCall();
  void beginCall();

  std::shared_ptr<TransactionImpl> transaction_;
  TransactionAttribute attribute_ = TransactionAttribute::NotSupported;
  bool root_ = false;
  bool consistent_ = true;
  bool done_ = false;
};

// The context of the object whose call is running on this thread, or nullptr outside COM+.
std::shared_ptr<ObjectContext> GetObjectContext();

// Marks a call into an object: its context becomes the thread's current context for the scope, and when the
// scope ends a done object is deactivated (see above). Scopes nest. A null context leaves the caller's context
// current. Ending the scope normally raises CONTEXT_E_ABORTED when the root's commit turned into an abort (or a
// resource's commit failed: then that error); while an exception is already leaving, nothing more is raised.
class ContextCall {
 public:
  explicit ContextCall(std::shared_ptr<ObjectContext> context);
  ~ContextCall() noexcept(false);
  ContextCall(const ContextCall&) = delete;
  ContextCall& operator=(const ContextCall&) = delete;

 private:
  std::shared_ptr<ObjectContext> context_;
  std::shared_ptr<ObjectContext> previous_;
  int uncaught_;
  bool entered_ = false;
};

namespace detail {
// Work that must happen when the thread's outermost call scope ends (the method-level locks of shared property
// groups use it). Without an active call scope the function runs at once.
void atOutermostCallEnd(std::function<void()> fn);
bool inCall();
}  // namespace detail

}  // namespace platform::com
