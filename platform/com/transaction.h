// COM+ transactions as the database layer joins them.
//
// A transaction belongs to the root object of an activity; every connection that is opened while a transaction
// is current joins it, once per connection string, and is committed or rolled back with the root's outcome.
#pragma once

#include <memory>
#include <string>

namespace platform::com {

// Something that takes part in a transaction: the database layer enlists one per physical connection.
class TransactionResource {
 public:
  virtual ~TransactionResource() = default;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

class Transaction {
 public:
  virtual ~Transaction() = default;
  // The resource enlisted under key (the database layer uses the connection string), or nullptr.
  virtual std::shared_ptr<TransactionResource> find(const std::string& key) const = 0;
  // Enlists a resource; it is committed or rolled back, in enlistment order, when the transaction ends.
  virtual void enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) = 0;
};

// The transaction of the calling thread's current object context, or nullptr outside one.
Transaction* currentTransaction();

}  // namespace platform::com
