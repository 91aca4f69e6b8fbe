// ADO's Connection, Command and Parameter objects over the providers of provider.h.
//
//   auto cn = std::make_shared<Connection>();
//   cn->Open("Provider=SQLOLEDB;Data Source=/srv/db;Initial Catalog=Tessaly");
//   Command cmd(cn, "usp_Soldier", adCmdStoredProc);
//   cmd.Parameters().Append(cmd.CreateParameter("@SSN", adVarChar, adParamInput, 9, "123456789"));
//   auto rs = cmd.Execute();
//   for (; !rs->Eof(); rs->MoveNext()) use(rs->Fields("Name").GetValue());
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ado_types.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/db/provider.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

namespace platform::db {

class Session;
struct ExecResult;

class Connection {
 public:
  Connection() = default;
  explicit Connection(std::string connectionString) : connectionString_(std::move(connectionString)) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The string as set; ConnectionStringRedacted() is the form to log or show.
  const std::string& ConnectionString() const { return connectionString_; }
  void SetConnectionString(std::string text);
  std::string ConnectionStringRedacted() const;

  int CommandTimeout = 30;     // seconds; 0 waits without limit
  int ConnectionTimeout = 15;  // seconds for Open

  // Opens with the given string (or the one set before), adding user and password when given. Inside a COM+
  // transaction the connection joins it: one physical connection per connection string per transaction.
  void Open(std::string_view connectionString = {}, std::string_view userId = {}, std::string_view password = {});
  void Close();
  ObjectStateEnum State() const { return session_ ? adStateOpen : adStateClosed; }
  // The provider in use ("SQLite" or "ODBC").
  std::string Provider() const;

  // Runs command text; returns the rows of its first result (a closed recordset when it returned none, nullptr
  // with adExecuteNoRecords). options may also name adCmdStoredProc or adCmdTable.
  std::shared_ptr<Recordset> Execute(std::string_view commandText, int64_t* recordsAffected = nullptr,
                                     int options = adCmdText);

  // Local transactions, numbered from 1 as ADO numbers nesting levels; nesting is not supported.
  int BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  // True while the connection takes part in the current COM+ transaction.
  bool Enlisted() const { return enlisted_; }

  // The errors of the last failing call (cleared by every call that succeeds past its start).
  const std::vector<ErrorInfo>& Errors() const { return errors_; }

  // For Command and Recordset: the open session, or kObjectClosed.
  Session& session();
  // Records the error in Errors and rethrows it.
  [[noreturn]] void fail(const DbError& error);
  void clearErrors() { errors_.clear(); }

 private:
  std::string connectionString_;
  std::shared_ptr<Session> session_;
  bool enlisted_ = false;
  bool localTransaction_ = false;
  std::vector<ErrorInfo> errors_;
};

class Parameter {
 public:
  Parameter() = default;
  Parameter(std::string name, DataTypeEnum type, ParameterDirectionEnum direction, int64_t size, Value value)
      : Name(std::move(name)), Type(type), Direction(direction), Size(size), Value(std::move(value)) {}
  std::string Name;
  DataTypeEnum Type = adVariant;
  ParameterDirectionEnum Direction = adParamInput;
  int64_t Size = 0;
  uint8_t Precision = 0;
  uint8_t NumericScale = 0;
  platform::db::Value Value;
};

class Parameters {
 public:
  void Append(Parameter p) { items_.push_back(std::move(p)); }
  void Delete(std::string_view name);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // By ordinal from 0, or by name (case-insensitive; a leading '@' is optional). kItemNotFound when missing.
  Parameter& Item(int index);
  Parameter& Item(std::string_view name);
  const Parameter& Item(int index) const { return const_cast<Parameters*>(this)->Item(index); }
  const Parameter& Item(std::string_view name) const { return const_cast<Parameters*>(this)->Item(name); }
  std::vector<Parameter>::iterator begin() { return items_.begin(); }
  std::vector<Parameter>::iterator end() { return items_.end(); }

 private:
  std::vector<Parameter> items_;
};

class Command {
 public:
  Command() = default;
  Command(std::shared_ptr<Connection> connection, std::string text, CommandTypeEnum type = adCmdText)
      : CommandText(std::move(text)), CommandType(type), connection_(std::move(connection)) {}

  std::string CommandText;
  CommandTypeEnum CommandType = adCmdText;
  // Seconds; unset takes the connection's CommandTimeout. 0 waits without limit.
  std::optional<int> CommandTimeout;

  void SetActiveConnection(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }
  const std::shared_ptr<Connection>& ActiveConnection() const { return connection_; }

  Parameters& GetParameters() { return parameters_; }
  // Asks the provider for a stored procedure's parameters and replaces the collection with them.
  void RefreshParameters();
  Parameter CreateParameter(std::string name = {}, DataTypeEnum type = adEmpty,
                            ParameterDirectionEnum direction = adParamInput, int64_t size = 0,
                            platform::db::Value value = {}) const {
    return Parameter(std::move(name), type, direction, size, std::move(value));
  }

  // Runs the command. Input values are coerced to their parameter's type first; output, input-output and
  // return-value parameters hold the database's values afterwards. Returns the first result's recordset
  // (closed when the command returned no rows); NextRecordset reaches the others.
  std::shared_ptr<Recordset> Execute(int64_t* recordsAffected = nullptr, int options = adOptionUnspecified);

  // Runs the command and hands back every result (for Recordset::Open).
  std::vector<ResultTable> run(int64_t* recordsAffected);

  // Queues a run with the parameters' current values, converted and checked as Execute converts them (a value
  // that fails does so here, after the runs queued before it have run). Queued runs go to the provider together,
  // kQueuedRuns at a time and at Flush, and it may run them in fewer statements; they keep no results and no
  // output values. A command that is no text or has other than input parameters runs at once.
  void Queue();
  // The same with the inputs' values given as texts, one for each parameter (nullopt: null), converted as a
  // parameter's text would be; the parameters keep their own values.
  void QueueTexts(const std::vector<std::optional<std::string_view>>& texts);
  // Runs the queued runs in order; none is left queued afterwards. Execute runs them first too.
  void Flush();
  size_t QueuedRuns() const { return queuedRuns_; }
  // After Queue or Flush failed: which run failed, counted in the queue as it stood when the call began (a
  // failing Queue's own run comes after the ones queued before it).
  size_t FailedRun() const { return failedRun_; }
  static constexpr size_t kQueuedRuns = 256;

 private:
  void fillBound();
  void queue(const std::vector<std::optional<std::string_view>>* texts);
  std::shared_ptr<Connection> connection_;
  Parameters parameters_;
  // The parameters as handed to the session, kept from run to run: a command run once per row fills the names
  // and texts of the last row's run in place instead of allocating them again.
  std::vector<BoundParameter> bound_;
  std::vector<platform::db::Value> queued_;  // the queued runs' values, run after run
  size_t queuedRuns_ = 0, queuedWidth_ = 0, failedRun_ = 0;
};

}  // namespace platform::db
