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
  // Runs SQL text once for each of rows rows of input values, in order, as execute would one run after the other
  // (results and output values are not kept). params gives the parameters (their values are overwritten);
  // values[r * params.size() + i] is parameter i's value in row r. A provider may run several rows in one
  // statement. On an error the rows before the failing one have run and failed holds that row's index.
  virtual void executeRows(const std::string& sql, std::vector<BoundParameter>& params, const std::vector<Value>& values,
                           size_t rows, int timeoutSeconds, size_t& failed);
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

  // For the connection pool (connection_pool.h). reset() readies a session that its caller is done with for the
  // next one: it ends any transaction and drops what a caller may have left (temporary tables, a database
  // switched to); false when the session cannot be made as it was when opened, and is then closed.
  virtual bool reset() { return false; }
  // Before a kept session is handed out again: whether its login would still be admitted and its database is
  // still the one it opened. False closes it, and a new one is opened (and logged in) in its place.
  virtual bool stillValid() { return false; }
  // Whether stillValid() notices a changed password; a session that cannot tell is kept only for a while after
  // its login.
  virtual bool seesPasswordChanges() const { return false; }
};

// Opens a session for the connection string; the providers and their keys are in README.md.
std::shared_ptr<Session> openSession(const ConnectionString& cs, int connectTimeoutSeconds);

// Where a connection string leads as things stand: the database file, or the ODBC connection after data
// sources and client aliases are read, with the provider's name. The pool keys its sessions by this and the
// string itself, so that a string that leads elsewhere later (another machine root, a changed alias) never
// reaches a session opened for the old place.
std::string sessionPlace(const ConnectionString& cs);

std::shared_ptr<Session> openSqliteSession(const ConnectionString& cs, int connectTimeoutSeconds);
std::shared_ptr<Session> openOdbcSession(const ConnectionString& cs, int connectTimeoutSeconds);
// The string that the ODBC provider hands SQLDriverConnect for cs (ADO's keys renamed, a data source of the
// machine's registry resolved).
std::string odbcConnectionText(const ConnectionString& cs);

}  // namespace platform::db
