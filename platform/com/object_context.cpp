#include "platform/com/object_context.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/error.h"

namespace platform::com {

// A transaction of the root object of an activity.
class TransactionImpl : public Transaction {
 public:
  std::shared_ptr<TransactionResource> find(const std::string& key) const override {
    std::lock_guard lock(mutex_);
    for (const auto& [k, r] : resources_)
      if (k == key) return r;
    return nullptr;
  }

  void enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) override {
    std::lock_guard lock(mutex_);
    if (ended_) throw ComError(kContextAborted, "The transaction has already ended.");
    resources_.emplace_back(key, std::move(resource));
  }

  void doom() {
    std::lock_guard lock(mutex_);
    doomed_ = true;
  }
  bool ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  // Ends the transaction: commits when asked to and nothing doomed it, else rolls back. Returns nullptr when the
  // outcome was what was asked for; otherwise the error to report (an abort instead of the asked commit).
  std::exception_ptr end(bool commit) {
    std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources;
    {
      std::lock_guard lock(mutex_);
      if (ended_) return nullptr;
      ended_ = true;
      resources.swap(resources_);
      if (doomed_ && commit) {
        commit = false;
        failure_ = std::make_exception_ptr(ComError(kContextAborted));
      }
    }
    size_t i = 0;
    if (commit) {
      for (; i < resources.size(); ++i) {
        try {
          resources[i].second->commit();
        } catch (...) {
          // What committed stays committed; everything after the failed resource is rolled back.
          failure_ = std::current_exception();
          ++i;
          break;
        }
      }
      if (!failure_) return nullptr;
    }
    for (; i < resources.size(); ++i) {
      try {
        resources[i].second->rollback();
      } catch (...) {
        // A failed rollback leaves the resource to its own recovery; the others still roll back.
      }
    }
    return failure_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
  bool doomed_ = false;
  bool ended_ = false;
  std::exception_ptr failure_;
};

namespace {

struct CallState {
  std::shared_ptr<ObjectContext> current;
  int depth = 0;
  std::vector<std::function<void()>> atEnd;
};

CallState& callState() {
  thread_local CallState state;
  return state;
}

}  // namespace

std::shared_ptr<ObjectContext> ObjectContext::create(const ObjectContext* creator,
                                                     TransactionAttribute attribute) {
  std::shared_ptr<ObjectContext> c(new ObjectContext);
  c->attribute_ = attribute;
  std::shared_ptr<TransactionImpl> inherited;
  if (creator && creator->transaction_ && !creator->transaction_->ended()) inherited = creator->transaction_;
  switch (attribute) {
    case TransactionAttribute::Required:
      if (inherited) {
        c->transaction_ = inherited;
      } else {
        c->transaction_ = std::make_shared<TransactionImpl>();
        c->root_ = true;
      }
      break;
    case TransactionAttribute::RequiresNew:
      c->transaction_ = std::make_shared<TransactionImpl>();
      c->root_ = true;
      break;
    case TransactionAttribute::Supported: c->transaction_ = inherited; break;
    case TransactionAttribute::NotSupported:
    case TransactionAttribute::Ignored: break;
  }
  return c;
}

ObjectContext::~ObjectContext() {
  // A root released without a final vote ends its transaction by its consistent bit.
  if (root_ && transaction_) transaction_->end(consistent_);
}

void ObjectContext::SetComplete() {
  consistent_ = true;
  done_ = true;
}
void ObjectContext::SetAbort() {
  consistent_ = false;
  done_ = true;
}
void ObjectContext::EnableCommit() {
  consistent_ = true;
  done_ = false;
}
void ObjectContext::DisableCommit() {
  consistent_ = false;
  done_ = false;
}

bool ObjectContext::IsInTransaction() const { return transaction_ && !transaction_->ended(); }

Transaction* ObjectContext::transaction() const { return IsInTransaction() ? transaction_.get() : nullptr; }

void ObjectContext::beginCall() {
  // A root deactivated by an earlier call comes back with a fresh transaction, as just-in-time activation gives.
  if (root_ && transaction_ && transaction_->ended()) transaction_ = std::make_shared<TransactionImpl>();
}

bool ObjectContext::endCall() {
  if (!done_) return true;
  const bool commit = consistent_;
  done_ = false;
  consistent_ = true;
  if (!transaction_) return true;
  if (!root_) {
    if (!commit) transaction_->doom();
    return true;
  }
  if (std::exception_ptr failure = transaction_->end(commit)) std::rethrow_exception(failure);
  return true;
}

std::shared_ptr<ObjectContext> GetObjectContext() { return callState().current; }

ContextCall::ContextCall(std::shared_ptr<ObjectContext> context)
    : context_(std::move(context)), uncaught_(std::uncaught_exceptions()) {
  CallState& state = callState();
  ++state.depth;
  if (context_) {
    context_->beginCall();
    previous_ = std::exchange(state.current, context_);
    entered_ = true;
  }
}

ContextCall::~ContextCall() noexcept(false) {
  CallState& state = callState();
  std::exception_ptr failure;
  if (entered_) {
    state.current = std::move(previous_);
    try {
      context_->endCall();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (--state.depth == 0) {
    auto pending = std::move(state.atEnd);
    state.atEnd.clear();
    for (auto& fn : pending) fn();
  }
  if (failure && std::uncaught_exceptions() == uncaught_) std::rethrow_exception(failure);
}

namespace detail {
void atOutermostCallEnd(std::function<void()> fn) {
  CallState& state = callState();
  if (state.depth == 0) fn();
  else state.atEnd.push_back(std::move(fn));
}
bool inCall() { return callState().depth > 0; }
}  // namespace detail

Transaction* currentTransaction() {
  std::shared_ptr<ObjectContext> c = GetObjectContext();
  return c ? c->transaction() : nullptr;
}

}  // namespace platform::com
