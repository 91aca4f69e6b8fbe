#include "platform/db/connection.h"

#include "platform/com/transaction.h"
#include "platform/db/client_aliases.h"
#include "platform/db/connection_pool.h"
#include "platform/db/postgres_sql_server.h"
#include "platform/db/provider.h"
#include "platform/db/server_locator.h"

namespace platform::db {
namespace {

// A physical connection enlisted in a COM+ transaction: it runs in one local transaction from the first Open
// until the root of the COM+ transaction ends it. Then the transaction lets go of it, and a pooled session goes
// back to the pool once no connection holds it either.
class EnlistedSession : public platform::com::TransactionResource {
 public:
  explicit EnlistedSession(std::shared_ptr<Session> session) : session_(std::move(session)) { session_->begin(); }
  void commit() override { end(&Session::commit); }
  void rollback() override { end(&Session::rollback); }
  const std::shared_ptr<Session>& session() const { return session_; }

 private:
  void end(void (Session::*how)()) {
    auto session = std::move(session_);
    if (session) ((*session).*how)();
  }
  std::shared_ptr<Session> session_;
};

[[noreturn]] void closedError() {
  throw DbError(error_number::kObjectClosed, kSourceAdo, "Operation is not allowed when the object is closed.");
}

}  // namespace

Connection::~Connection() {
  if (session_) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void Connection::SetConnectionString(std::string text) {
  if (session_) throw DbError(error_number::kObjectOpen, kSourceAdo, "Operation is not allowed when the object is open.");
  connectionString_ = std::move(text);
}

std::string Connection::ConnectionStringRedacted() const {
  try {
    return ConnectionString::parse(connectionString_).redacted();
  } catch (const DbError&) {
    return "(malformed connection string)";  // the raw text may hold a password
  }
}

std::string Connection::Provider() const { return session_ ? session_->providerName() : std::string(); }

Session& Connection::session() {
  if (!session_) closedError();
  return *session_;
}

void Connection::fail(const DbError& error) {
  errors_ = error.all;
  throw error;
}

void Connection::Open(std::string_view connectionString, std::string_view userId, std::string_view password) {
  if (session_) throw DbError(error_number::kObjectOpen, kSourceAdo, "Operation is not allowed when the object is open.");
  clearErrors();
  if (!connectionString.empty()) connectionString_ = std::string(connectionString);
  try {
    auto cs = ConnectionString::parse(connectionString_);
    if (!userId.empty()) cs.set("User ID", userId);
    if (!password.empty()) cs.set("Password", password);
    std::string key = cs.toString();
    const int timeout = ConnectionTimeout;
    auto obtain = [&] {
      if (!ConnectionPool::wanted(cs)) return openSession(cs, timeout);
      return ConnectionPool::shared().acquire(sessionPlace(cs) + '\n' + key, [&] { return openSession(cs, timeout); });
    };
    if (auto* tx = platform::com::currentTransaction()) {
      auto found = std::dynamic_pointer_cast<EnlistedSession>(tx->find(key));
      if (found && found->session()) {
        session_ = found->session();
      } else {
        auto enlisted = std::make_shared<EnlistedSession>(obtain());
        tx->enlist(key, enlisted);
        session_ = enlisted->session();
      }
      enlisted_ = true;
    } else {
      session_ = obtain();
      enlisted_ = false;
    }
  } catch (const DbError& e) {
    fail(e);
  }
}

void Connection::Close() {
  if (!session_) closedError();
  if (localTransaction_) {
    // Closing with a pending local transaction rolls it back, as ADO does.
    try {
      session_->rollback();
    } catch (const DbError&) {
    }
    localTransaction_ = false;
  }
  // An enlisted session stays with its transaction, which commits or rolls it back and then releases it.
  session_.reset();
  enlisted_ = false;
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view commandText, int64_t* recordsAffected, int options) {
  std::shared_ptr<Connection> self(this, [](Connection*) {});
  int type = options & ~adExecuteNoRecords;
  Command command(self, std::string(commandText),
                  type == adCmdStoredProc || type == adCmdTable ? static_cast<CommandTypeEnum>(type) : adCmdText);
  auto rs = command.Execute(recordsAffected, options);
  return rs;
}

int Connection::BeginTrans() {
  clearErrors();
  if (!session_) closedError();
  if (enlisted_)
    fail(DbError(error_number::kFeatureNotAvailable, kSourceAdo,
                 "The connection takes part in a COM+ transaction; local transactions are not allowed on it."));
  if (localTransaction_)
    fail(DbError(error_number::kFeatureNotAvailable, kSourceAdo, "Nested transactions are not supported."));
  try {
    session_->begin();
  } catch (const DbError& e) {
    fail(e);
  }
  localTransaction_ = true;
  return 1;
}

void Connection::CommitTrans() {
  clearErrors();
  if (!session_) closedError();
  if (!localTransaction_) fail(DbError(error_number::kFail, kSourceAdo, "No transaction is active."));
  localTransaction_ = false;
  try {
    session_->commit();
  } catch (const DbError& e) {
    fail(e);
  }
}

void Connection::RollbackTrans() {
  clearErrors();
  if (!session_) closedError();
  if (!localTransaction_) fail(DbError(error_number::kFail, kSourceAdo, "No transaction is active."));
  localTransaction_ = false;
  try {
    session_->rollback();
  } catch (const DbError& e) {
    fail(e);
  }
}

// ---- Parameters ----

namespace {
std::string_view bare(std::string_view name) {
  if (!name.empty() && (name.front() == '@' || name.front() == ':' || name.front() == '$')) name.remove_prefix(1);
  return name;
}
}  // namespace

Parameter& Parameters::Item(int index) {
  if (index < 0 || index >= Count())
    throw DbError(error_number::kItemNotFound, kSourceAdo,
                  "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return items_[index];
}

Parameter& Parameters::Item(std::string_view name) {
  for (auto& p : items_)
    if (equalsIgnoreCase(bare(p.Name), bare(name))) return p;
  throw DbError(error_number::kItemNotFound, kSourceAdo,
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

void Parameters::Delete(std::string_view name) {
  Item(name);
  std::erase_if(items_, [&](const Parameter& p) { return equalsIgnoreCase(bare(p.Name), bare(name)); });
}

// ---- Command ----

namespace {

std::string parameterLabel(const Parameter& p, size_t index) {
  return p.Name.empty() ? std::to_string(index + 1) : p.Name;
}

bool isWideText(DataTypeEnum type) {
  return type == adWChar || type == adVarWChar || type == adLongVarWChar || type == adBSTR;
}

// The length of text as a parameter's Size counts it: UTF-16 units for the wide types, characters for the
// others (one byte each in the single-byte code pages).
int64_t textLength(const std::string& utf8, DataTypeEnum type) {
  int64_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += isWideText(type) && c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// A text input longer than its parameter's declared Size fails the command before anything runs, as ADO fails
// it, instead of reaching the database (where a column may store it whole). A Size of 0 declares no limit.
void checkDeclaredSize(const Parameter& p, const Value& value, size_t index) {
  if (p.Size <= 0 || !isTextType(p.Type)) return;
  const std::string* text = value.text();
  if (!text || static_cast<int64_t>(text->size()) <= p.Size) return;
  const int64_t length = textLength(*text, p.Type);
  if (length <= p.Size) return;
  throw DbError(ErrorInfo{error_number::kDataOverflow, kSourceAdo,
                          "String data, right truncation: parameter " + parameterLabel(p, index) + " holds " +
                              std::to_string(length) + " characters; its size is " + std::to_string(p.Size) + ".",
                          "22001", 0});
}

}  // namespace

void Command::RefreshParameters() {
  if (!connection_) closedError();
  try {
    auto described = connection_->session().describeProcedure(CommandText);
    parameters_.Clear();
    for (auto& d : described) {
      Parameter p(d.name, d.type, d.direction, d.size, {});
      p.Precision = d.precision;
      p.NumericScale = d.scale;
      parameters_.Append(std::move(p));
    }
  } catch (const DbError& e) {
    connection_->fail(e);
  }
}

namespace {

// The value an input parameter hands the session: its own converted to its type (text kept as it is, into the
// room of the one bound before), checked against its declared size.
// Which value of which parameter did not convert.
[[noreturn]] void conversionFailed(const DbError& e, const Parameter& p, size_t index, const std::string_view* text) {
  ErrorInfo info = e.info();
  info.description += " (parameter " + parameterLabel(p, index);
  if (text) info.description += " \"" + std::string(text->substr(0, 100)) + "\"";
  info.description += ")";
  throw DbError(std::move(info));
}

void inputValue(const Parameter& p, size_t index, Value& into) {
  const std::string* text = p.Value.text();
  try {
    if (text && isTextType(p.Type)) into.assignText(*text);
    else into = coerce(p.Value, p.Type);
  } catch (const DbError& e) {
    const std::string_view view = text ? std::string_view(*text) : std::string_view();
    conversionFailed(e, p, index, text ? &view : nullptr);
  }
  checkDeclaredSize(p, into, index);
}

// The same for a text given for the parameter (nullopt: null) instead of its own value.
void inputValue(const Parameter& p, size_t index, const std::optional<std::string_view>& text, Value& into) {
  try {
    if (!text) into = Value();
    else if (isTextType(p.Type)) into.assignText(*text);
    else into = coerce(Value(std::string(*text)), p.Type);
  } catch (const DbError& e) {
    conversionFailed(e, p, index, &*text);
  }
  checkDeclaredSize(p, into, index);
}

bool isInput(ParameterDirectionEnum direction) {
  return direction == adParamInput || direction == adParamInputOutput || direction == adParamUnknown;
}

}  // namespace

void Command::fillBound() {
  bound_.resize(static_cast<size_t>(parameters_.Count()));
  size_t index = 0;
  for (auto& p : parameters_) {
    BoundParameter& b = bound_[index++];
    b.name = p.Name;
    b.type = p.Type;
    b.direction = p.Direction;
    b.size = p.Size;
    b.precision = p.Precision;
    b.scale = p.NumericScale;
  }
}

std::vector<ResultTable> Command::run(int64_t* recordsAffected) {
  if (!connection_) closedError();
  Flush();  // runs queued before this one go first
  Connection& cn = *connection_;
  cn.clearErrors();
  try {
    Session& session = cn.session();
    std::vector<BoundParameter>& bound = bound_;
    fillBound();
    size_t index = 0;
    for (auto& p : parameters_) {
      if (isInput(p.Direction)) inputValue(p, index, bound[index].value);
      else bound[index].value = Value();
      ++index;
    }
    int timeout = CommandTimeout.value_or(cn.CommandTimeout);
    ExecResult result;
    switch (CommandType) {
      case adCmdStoredProc: result = session.callProcedure(CommandText, bound, timeout); break;
      case adCmdTable: {
        std::vector<BoundParameter> none;
        result = session.execute("SELECT * FROM " + session.quoteIdentifier(CommandText), none, timeout);
        break;
      }
      default: result = session.execute(CommandText, bound, timeout); break;
    }
    size_t i = 0;
    for (auto& p : parameters_) {
      if (p.Direction != adParamInput && p.Direction != adParamUnknown) p.Value = std::move(bound[i].value);
      ++i;
    }
    if (recordsAffected) *recordsAffected = result.recordsAffected;
    return std::move(result.results);
  } catch (const DbError& e) {
    cn.fail(e);
  }
}

void Command::Queue() { queue(nullptr); }

void Command::QueueTexts(const std::vector<std::optional<std::string_view>>& texts) {
  if (texts.size() != static_cast<size_t>(parameters_.Count()))
    throw DbError(error_number::kInvalidArgument, kSourceAdo, "One text for each parameter is needed.");
  queue(&texts);
}

void Command::queue(const std::vector<std::optional<std::string_view>>* texts) {
  if (!connection_) closedError();
  const size_t at = queuedRuns_;
  const size_t width = static_cast<size_t>(parameters_.Count());
  bool plain = CommandType == adCmdText;
  for (const auto& p : parameters_) plain = plain && (p.Direction == adParamInput || p.Direction == adParamUnknown);
  if (!plain || (at > 0 && width != queuedWidth_)) {
    Flush();  // failedRun_ counts from the same first run
    if (!plain) {
      failedRun_ = at;
      if (texts) {
        size_t i = 0;
        for (auto& p : parameters_) {
          const auto& text = (*texts)[i++];
          p.Value = text ? Value(std::string(*text)) : Value();
        }
      }
      run(nullptr);
      return;
    }
  }
  const size_t row = queuedRuns_;
  if (queued_.size() < (row + 1) * width) queued_.resize((row + 1) * width);
  try {
    size_t i = 0;
    for (auto& p : parameters_) {
      if (texts) inputValue(p, i, (*texts)[i], queued_[row * width + i]);
      else inputValue(p, i, queued_[row * width + i]);
      ++i;
    }
  } catch (const DbError& e) {
    Flush();
    failedRun_ = at;
    connection_->fail(e);
  }
  queuedWidth_ = width;
  if (++queuedRuns_ == kQueuedRuns) Flush();
  failedRun_ = at;
}

void Command::Flush() {
  if (queuedRuns_ == 0) return;
  if (!connection_) closedError();
  const size_t rows = queuedRuns_;
  queuedRuns_ = 0;
  failedRun_ = 0;
  Connection& cn = *connection_;
  cn.clearErrors();
  try {
    fillBound();
    cn.session().executeRows(CommandText, bound_, queued_, rows, CommandTimeout.value_or(cn.CommandTimeout),
                             failedRun_);
  } catch (const DbError& e) {
    cn.fail(e);
  }
}

std::shared_ptr<Recordset> Command::Execute(int64_t* recordsAffected, int options) {
  auto results = run(recordsAffected);
  if (options != adOptionUnspecified && (options & adExecuteNoRecords)) return nullptr;
  return std::make_shared<Recordset>(std::move(results));
}

// ---- Provider choice ----

namespace {

// Which provider serves a connection string (README.md, "Provider choice").
struct Route {
  enum Kind { Odbc, PostgresAlias, Sqlite } kind;
  std::optional<ConnectionString> postgres;  // the psqlODBC string of a PostgreSQL alias
};

Route routeOf(const ConnectionString& cs) {
  std::string provider = cs.value("Provider");
  bool odbcKeys = cs.has("DSN") || cs.has("Driver") || cs.has("FileDSN");
  if (equalsIgnoreCase(provider, "MSDASQL") || (provider.empty() && odbcKeys)) return {Route::Odbc, {}};
  const bool sqlServer = equalsIgnoreCase(provider, "SQLOLEDB") || equalsIgnoreCase(provider, "SQLOLEDB.1") ||
                         equalsIgnoreCase(provider, "SQLNCLI") || equalsIgnoreCase(provider, "SQLNCLI10") ||
                         equalsIgnoreCase(provider, "SQLNCLI11") || equalsIgnoreCase(provider, "MSOLEDBSQL");
  // A SQL Server name that a client alias leads to PostgreSQL (client_aliases.h).
  if (sqlServer || provider.empty())
    if (auto postgres = postgresThroughAlias(cs)) return {Route::PostgresAlias, std::move(postgres)};
  if (provider.empty() || sqlServer || equalsIgnoreCase(provider, "SQLite")) return {Route::Sqlite, {}};
  throw DbError(error_number::kProviderNotFound, kSourceAdo,
                "Provider cannot be found. It may not be properly installed: " + provider);
}

}  // namespace

std::shared_ptr<Session> openSession(const ConnectionString& cs, int connectTimeoutSeconds) {
  Route route = routeOf(cs);
  switch (route.kind) {
    case Route::Odbc: return openOdbcSession(cs, connectTimeoutSeconds);
    case Route::PostgresAlias:
      return openSqlServerOnPostgres(*route.postgres, cs.first(cs_keys::kDatabase).value_or(""),
                                     connectTimeoutSeconds);
    case Route::Sqlite: break;
  }
  return openSqliteSession(cs, connectTimeoutSeconds);
}

std::string sessionPlace(const ConnectionString& cs) {
  Route route = routeOf(cs);
  switch (route.kind) {
    case Route::Odbc: return "ODBC\n" + odbcConnectionText(cs);
    case Route::PostgresAlias:
      return "PostgreSQL\n" + route.postgres->toString() + '\n' + cs.first(cs_keys::kDatabase).value_or("");
    case Route::Sqlite: break;
  }
  return "SQLite\n" +
         resolveSqliteTarget(cs.first(cs_keys::kServer).value_or(""), cs.first(cs_keys::kDatabase).value_or("")).file;
}

}  // namespace platform::db
