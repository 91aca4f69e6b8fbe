// What a provider offers the connection, command and recordset objects: one physical session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/ado_types.h"
#include "platform/db/connection_string.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

namespace platform::db {

// A parameter as the provider binds it.
struct BoundParameter {
  std::string name;
  DataTypeEnum type = adVariant;
  ParameterDirectionEnum direction = adParamInput;
  int64_t size = 0;
  uint8_t precision = 0, scale = 0;
  Value value;
};

struct ExecResult {
  std::vector<ResultTable> results;  // the row-returning results, in order
  int64_t recordsAffected = -1;      // sum over the statements that changed rows; -1 when none did
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs SQL text (one or more statements). Input values come from params; output values are written back.
  virtual ExecResult execute(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) = 0;
  // Runs a stored procedure by name.
  virtual ExecResult callProcedure(const std::string& name, std::vector<BoundParameter>& params,
                                   int timeoutSeconds) = 0;
  // The parameters a stored procedure declares (for Parameters.Refresh); empty when the provider cannot tell.
  virtual std::vector<BoundParameter> describeProcedure(const std::string& name) = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual std::string providerName() const = 0;
  // Quotes an identifier for this dialect.
  virtual std::string quoteIdentifier(const std::string& name) const = 0;
};

// Opens a session for the connection string; the providers and their keys are in README.md.
std::shared_ptr<Session> openSession(const ConnectionString& cs, int connectTimeoutSeconds);

std::shared_ptr<Session> openSqliteSession(const ConnectionString& cs, int connectTimeoutSeconds);
std::shared_ptr<Session> openOdbcSession(const ConnectionString& cs, int connectTimeoutSeconds);

}  // namespace platform::db
