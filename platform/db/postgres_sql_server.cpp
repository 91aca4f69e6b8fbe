#include "platform/db/postgres_sql_server.h"

#include <cctype>

#include "platform/db/db_error.h"
#include "platform/db/provider_common.h"
#include "platform/db/server_statements.h"

namespace platform::db {

namespace {

constexpr const char* kPrivateSchema =
    "create schema if not exists qel_master;"
    "create table if not exists qel_master.databases (name text primary key, compatibility_level integer not null);"
    "create table if not exists qel_master.linked_servers (name text primary key, product text, provider text, "
    "datasrc text);"
    "create table if not exists qel_master.linked_logins (server text, local_login text, remote_login text, "
    "primary key (server, local_login))";

class SqlServerOnPostgres : public Session {
 public:
  SqlServerOnPostgres(std::shared_ptr<Session> inner, const std::string& database)
      : inner_(std::move(inner)), schema_(schemaOfDatabase(database)) {
    if (schema_ != "public" && !schemaExists(schema_))
      fail("Cannot open database \"" + database + "\" requested by the login. The login failed.", 4060, "42000");
    setSchema(schema_);
  }

  ExecResult execute(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    if (auto statement = parseServerStatement(sql)) return answer(*statement, timeoutSeconds);
    return inner_->execute(inSchemas(sql), params, timeoutSeconds);
  }
  ExecResult callProcedure(const std::string& name, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    if (auto statement = systemProcedureCall(name, params)) return answer(*statement, timeoutSeconds);
    return inner_->callProcedure(inSchemas(name), params, timeoutSeconds);
  }
  std::vector<BoundParameter> describeProcedure(const std::string& name) override {
    return inner_->describeProcedure(name);
  }
  void begin() override { inner_->begin(); }
  void commit() override { inner_->commit(); }
  void rollback() override { inner_->rollback(); }
  std::string providerName() const override { return inner_->providerName(); }
  std::string quoteIdentifier(const std::string& name) const override { return inner_->quoteIdentifier(name); }

  // A database switched to with "use" is switched back; the database of the connection must still exist.
  bool reset() override {
    if (!inner_->reset()) return false;
    try {
      setSchema(schema_);
      privateReady_ = false;
      return true;
    } catch (const DbError&) {
      return false;
    }
  }
  bool stillValid() override {
    if (!inner_->stillValid()) return false;
    try {
      return schema_ == "public" || schemaExists(schema_);
    } catch (const DbError&) {
      return false;
    }
  }
  bool seesPasswordChanges() const override { return inner_->seesPasswordChanges(); }

 private:
  // Three-part names "db.dbo.object" (in SQL text, or the name of a procedure called) name the object in the
  // database's schema.
  static std::string inSchemas(const std::string& sql) {
    return rewriteThreePartNames(sql, [](const std::string& db) -> std::optional<std::string> {
      return quoteDoubleQuoted(schemaOfDatabase(db)) + ".";
    });
  }
  [[noreturn]] static void fail(std::string description, int native, std::string sqlState = "42000") {
    throw DbError(ErrorInfo{error_number::kFail, kSourceOdbc, std::move(description), std::move(sqlState), native});
  }

  // Runs SQL with text values bound to its "?" markers in order; the first column of the first row (0 without).
  int64_t query(const std::string& sql, const std::vector<std::string>& values, int timeoutSeconds = 0) {
    std::vector<BoundParameter> params;
    for (const auto& v : values) params.push_back({"", adVarWChar, adParamInput, 4000, 0, 0, Value(v)});
    ExecResult r = inner_->execute(sql, params, timeoutSeconds);
    for (const auto& t : r.results)
      if (!t.rows.empty() && !t.rows[0].empty() && !t.rows[0][0].isNull()) return t.rows[0][0].toInteger();
    return 0;
  }
  void privateTables() {
    if (privateReady_) return;
    std::vector<BoundParameter> none;
    inner_->execute(kPrivateSchema, none, 0);
    privateReady_ = true;
  }
  bool schemaExists(const std::string& schema) {
    return query("select count(*) from pg_namespace where nspname = ?", {schema}) > 0;
  }
  void setSchema(const std::string& schema) {
    std::vector<BoundParameter> none;
    inner_->execute("set search_path to " + quoteDoubleQuoted(schema), none, 0);
  }
  void requireDatabase(const std::string& name, int native = 911) {
    const std::string schema = schemaOfDatabase(name);
    if (schema != "public" && !schemaExists(schema))
      fail("Database '" + name + "' does not exist. Make sure that the name is entered correctly.", native);
  }
  static ExecResult oneValue(const std::string& column, DataTypeEnum type, Value v) {
    ExecResult r;
    ResultTable t;
    t.columns.push_back({column, type, 4, false});
    t.rows.push_back({std::move(v)});
    r.results.push_back(std::move(t));
    return r;
  }

  ExecResult answer(ServerStatement& st, int timeoutSeconds) {
    using K = ServerStatement::Kind;
    const std::string& name = st.name;
    switch (st.kind) {
      case K::Use:
        requireDatabase(name);
        setSchema(schemaOfDatabase(name));
        return ExecResult{};
      case K::CreateDatabase: {
        const std::string schema = schemaOfDatabase(name);
        if (schema == "public" || schemaExists(schema))
          fail("Database '" + name + "' already exists. Choose a different database name.", 1801);
        std::vector<BoundParameter> none;
        inner_->execute("create schema " + quoteDoubleQuoted(schema), none, timeoutSeconds);
        return ExecResult{};
      }
      case K::HelpDb: {
        requireDatabase(name, 15010);
        privateTables();
        int64_t level = query("select compatibility_level from qel_master.databases where name = ?",
                              {schemaOfDatabase(name)});
        ExecResult r;
        ResultTable t;
        t.columns = {{"name", adVarWChar, 128, false}, {"compatibility_level", adTinyInt, 1, false}};
        t.rows.push_back({Value(name), Value(level > 0 ? level : kDefaultCompatibilityLevel)});
        r.results.push_back(std::move(t));
        return r;
      }
      case K::SetCompatibilityLevel:
        requireDatabase(name);
        privateTables();
        query("insert into qel_master.databases values (?, cast(? as integer)) on conflict (name) do update set "
              "compatibility_level = excluded.compatibility_level",
              {schemaOfDatabase(name), std::to_string(st.level)});
        return ExecResult{};
      case K::ObjectExists:
        return oneValue("", adInteger,
                        Value(query("select case when exists(select 1 from pg_class c join pg_namespace n on n.oid = "
                                    "c.relnamespace where n.nspname = current_schema() and lower(c.relname) = "
                                    "lower(?)) or exists(select 1 from pg_proc p join pg_namespace n on n.oid = "
                                    "p.pronamespace where n.nspname = current_schema() and lower(p.proname) = "
                                    "lower(?)) then 1 else 0 end",
                                    {name, name})));
      case K::LinkedServerCount:
        privateTables();
        return oneValue(st.column, adInteger,
                        Value(query("select count(*) from qel_master.linked_servers where lower(name) = lower(?)",
                                    {name})));
      case K::LinkedLoginCount:
        privateTables();
        return oneValue(st.column, adInteger,
                        Value(query("select count(*) from qel_master.linked_logins where lower(server) = lower(?) "
                                    "and lower(local_login) = lower(?)",
                                    {name, st.login})));
      case K::AddLinkedServer: {
        privateTables();
        auto& a = st.args;
        if (query("select count(*) from qel_master.linked_servers where lower(name) = lower(?)", {a["server"]}) > 0)
          fail("The server '" + a["server"] + "' already exists.", 15028);
        query("insert into qel_master.linked_servers values (?, ?, ?, ?)",
              {a["server"], a["srvproduct"], a["provider"], a["datasrc"]});
        return ExecResult{};
      }
      case K::AddLinkedServerLogin: {
        privateTables();
        auto& a = st.args;
        const std::string server = a["rmtsrvname"], local = a["locallogin"];
        if (query("select count(*) from qel_master.linked_servers where lower(name) = lower(?)", {server}) == 0)
          fail("The server '" + server + "' does not exist. Use sp_helpserver to show available servers.", 15015);
        if (a.count("locallogin") && local.empty())
          fail("'' is not a valid login or you do not have permission.", 15007);
        // The remote password is not kept: nothing here reaches a linked server.
        query("insert into qel_master.linked_logins values (lower(?), lower(?), ?) on conflict (server, local_login) "
              "do update set remote_login = excluded.remote_login",
              {server, local, a["rmtuser"]});
        return ExecResult{};
      }
    }
    return ExecResult{};
  }

  std::shared_ptr<Session> inner_;
  const std::string schema_;  // the schema of the connection's database
  bool privateReady_ = false;
};

}  // namespace

std::string schemaOfDatabase(const std::string& database) {
  std::string schema;
  for (char c : database) schema += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return schema.empty() || schema == "master" ? "public" : schema;
}

std::shared_ptr<Session> openSqlServerOnPostgres(const ConnectionString& odbc, const std::string& database,
                                                 int connectTimeoutSeconds) {
  return std::make_shared<SqlServerOnPostgres>(openOdbcSession(odbc, connectTimeoutSeconds), database);
}

}  // namespace platform::db
