// The SQLite provider: a server is a folder of database files (server_locator.h), statements run through the
// SQLite C API, stored procedures come from the procedure registry, and the few SQL Server statements that
// installers send to look at a server ("use", "create database", "sp_helpdb", the object-existence test) are
// answered here.
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/db/procedure_registry.h"
#include "platform/db/db_error.h"
#include "platform/db/provider.h"
#include "platform/db/provider_common.h"
#include "platform/db/server_locator.h"
#include "platform/db/server_statements.h"
#include "platform/db/sql_logins.h"

namespace platform::db {
namespace {

using Clock = std::chrono::steady_clock;


std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// The ADO type of a column from its declared SQLite type.
DataTypeEnum typeFromDecl(const std::string& declLower) {
  if (declLower.empty()) return adEmpty;
  if (contains(declLower, "bigint")) return adBigInt;
  if (contains(declLower, "smallint")) return adSmallInt;
  if (contains(declLower, "tinyint")) return adUnsignedTinyInt;
  if (contains(declLower, "bool") || declLower == "bit") return adBoolean;
  if (contains(declLower, "int")) return adInteger;
  if (contains(declLower, "guid") || contains(declLower, "uniqueidentifier")) return adGUID;
  if (contains(declLower, "money")) return adCurrency;
  if (contains(declLower, "dec") || contains(declLower, "numeric")) return adNumeric;
  if (contains(declLower, "date") || contains(declLower, "time")) return adDBTimeStamp;
  if (contains(declLower, "text") || contains(declLower, "clob")) return adLongVarWChar;
  if (contains(declLower, "nchar") && !contains(declLower, "var")) return adWChar;
  if (contains(declLower, "char")) return contains(declLower, "var") || contains(declLower, "nchar") ? adVarWChar : adChar;
  if (contains(declLower, "real") || contains(declLower, "floa") || contains(declLower, "doub")) return adDouble;
  if (contains(declLower, "blob") || contains(declLower, "binary") || contains(declLower, "image"))
    return adLongVarBinary;
  return adVarWChar;
}

int64_t declaredSize(const std::string& declLower, DataTypeEnum type) {
  auto open = declLower.find('(');
  if (open != std::string::npos && (isTextType(type) || isBinaryType(type))) {
    try {
      return std::stoll(declLower.substr(open + 1));
    } catch (...) {
    }
  }
  switch (type) {
    case adBigInt: case adDouble: case adCurrency: return 8;
    case adInteger: case adSingle: return 4;
    case adSmallInt: case adBoolean: return 2;
    case adTinyInt: case adUnsignedTinyInt: return 1;
    case adNumeric: return 19;
    case adDBTimeStamp: case adGUID: return 16;
    default: return 1073741823;
  }
}

// One value of the current row.
Value readColumn(sqlite3_value* value, DataTypeEnum type) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_value_int64(value);
      if (type == adBoolean) return Value(v != 0);
      if (type == adNumeric || type == adCurrency) return Value(Decimal{std::to_string(v)});
      return Value(v);
    }
    case SQLITE_FLOAT: {
      double v = sqlite3_value_double(value);
      if (type == adNumeric || type == adCurrency) return Value(*parseDecimal(Value(v).toText()));
      if (type == adInteger || type == adBigInt) return Value(v);
      return Value(v);
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(value));
      return Value(Binary(p, p + sqlite3_value_bytes(value)));
    }
    default: {
      // Dates, decimals and booleans are read from SQLite's own buffer; only text becomes a string.
      const char* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string_view text(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(value)));
      if (isDateType(type))
        if (auto d = DateTime::parse(text)) return Value(*d);
      if (type == adNumeric || type == adCurrency)
        if (auto d = parseDecimal(text)) return Value(std::move(*d));
      if (type == adBoolean) {
        std::string l = lower(text);
        if (l == "true" || l == "1") return Value(true);
        if (l == "false" || l == "0") return Value(false);
      }
      return Value(text);
    }
  }
}

// Column type for a result column without a declared type, from the values it returned.
// The text SQLite keeps for a date ("YYYY-MM-DD HH:MM:SS", ".mmm" after it when there are milliseconds).
bool isStoredDateText(const std::string& text) {
  if (text.size() != 19 && text.size() != 23) return false;
  if (text[10] != ' ' || (text.size() == 23 && text[19] != '.')) return false;
  return DateTime::parse(text).has_value();
}

// A computed column whose every value is a date as SQLite stores dates (max() of a DATE column, say) is a
// date column.
bool readsAsDates(const ResultTable& table, size_t c) {
  bool any = false;
  for (const auto& row : table.rows) {
    const Value& v = row[c];
    if (v.isNull()) continue;
    const std::string* text = v.text();
    if (!text || !isStoredDateText(*text)) return false;
    any = true;
  }
  return any;
}

void inferTypes(ResultTable& table) {
  for (size_t c = 0; c < table.columns.size(); ++c) {
    auto& col = table.columns[c];
    if (col.type != adEmpty) continue;
    if (readsAsDates(table, c)) {
      col.type = adDBTimeStamp;
      col.definedSize = declaredSize("", col.type);
      for (auto& row : table.rows)
        if (!row[c].isNull()) row[c] = Value(*DateTime::parse(*row[c].text()));
      continue;
    }
    col.type = adVarWChar;
    bool fitsInt = true, seen = false;
    int64_t longest = 0;
    for (auto& row : table.rows) {
      const Value& v = row[c];
      if (v.isNull()) continue;
      if (!seen) {
        seen = true;
        switch (v.kind()) {
          case Value::Kind::Integer: col.type = adInteger; break;
          case Value::Kind::Double: col.type = adDouble; break;
          case Value::Kind::Binary: col.type = adLongVarBinary; break;
          default: col.type = adVarWChar; break;
        }
      }
      if (auto* i = v.integer()) fitsInt = fitsInt && *i >= INT32_MIN && *i <= INT32_MAX;
      if (auto* t = v.text()) longest = std::max<int64_t>(longest, static_cast<int64_t>(t->size()));
    }
    if (col.type == adInteger && !fitsInt) col.type = adBigInt;
    col.definedSize = col.type == adVarWChar ? std::max<int64_t>(longest, 1) : declaredSize("", col.type);
  }
}

// Which parameter each marker of a prepared statement took at its last run, and what decided it: the
// parameters' names and directions, where positional binding began and whether they were a procedure's.
struct MarkerBinding {
  bool valid = false;
  bool procedure = false;
  size_t firstPositional = 0, nextPositional = 0;
  std::vector<std::string> names;
  std::vector<ParameterDirectionEnum> directions;
  std::vector<size_t> targets;  // per marker, from the first: the parameter's index

  bool fits(const std::vector<BoundParameter>& params, size_t positional, bool ofProcedure) const {
    if (!valid || procedure != ofProcedure || firstPositional != positional || names.size() != params.size())
      return false;
    for (size_t k = 0; k < params.size(); ++k)
      if (directions[k] != params[k].direction || names[k] != params[k].name) return false;
    return true;
  }
};

// A cached one-statement text: its prepared statement and how its markers were last bound.
struct Prepared {
  sqlite3_stmt* statement;
  MarkerBinding binding;
};

class SqliteSession : public Session {
 public:
  SqliteSession(SqliteTarget target, std::vector<std::string> secrets, bool create, SqlLoginProof login)
      : target_(std::move(target)), secrets_(std::move(secrets)), login_(std::move(login)) {
    openFile(target_.file, create);
  }
  ~SqliteSession() override {
    clearStatements();
    sqlite3_close_v2(db_);
  }

  std::string providerName() const override { return kSourceSqlite; }
  std::string quoteIdentifier(const std::string& name) const override { return quoteDoubleQuoted(name); }

  ExecResult execute(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    std::lock_guard use(use_);
    return executeHeld(sql, params, timeoutSeconds);
  }

  // Rows of a one-row insert run as statements of up to kRowsPerStatement value lists each (the table's and its
  // indexes' cursors then stay open from row to row); any other text runs once per row.
  void executeRows(const std::string& sql, std::vector<BoundParameter>& params, const std::vector<Value>& values,
                   size_t rows, int timeoutSeconds, size_t& failed) override {
    std::lock_guard use(use_);
    const size_t width = params.size();
    RowsStatement* shared = rows > 1 ? rowsStatement(sql, params) : nullptr;
    for (size_t done = 0; done < rows;) {
      failed = done;
      size_t count = kRowsPerStatement;
      while (count > rows - done) count /= 2;
      if (shared && count > 1 && runRows(*shared, params, values, done, count, timeoutSeconds)) {
        done += count;
        continue;
      }
      // One row, or rows whose shared statement failed and left nothing behind: run one by one, they store the
      // rows before the failing one and fail with its own error.
      for (const size_t end = done + count; done < end; ++done) {
        failed = done;
        for (size_t i = 0; i < width; ++i) params[i].value = values[done * width + i];
        executeHeld(sql, params, timeoutSeconds);
      }
    }
  }

 private:
  ExecResult executeHeld(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) {
    if (lost_) failLost();
    // The text of the last call is known to be none of the server statements.
    if (sql != plainText_) {
      if (auto answered = answerServerStatement(sql)) return *answered;
      plainText_ = sql;
    }
    Deadline guard(this, timeoutSeconds);
    ExecResult out;
    size_t nextPositional = 0;
    // A text seen before runs its prepared statement without resolving its names again.
    const auto known = statements_.find(sql);
    auto bind = [&](sqlite3_stmt* st, MarkerBinding* binding) {
      bindStatement(st, params, nextPositional, nullptr, binding);
    };
    if (known != statements_.end()) runText(sql, bind, out, &known->second);
    else runText(resolveNames(sql), bind, out);
    outputsFromFinalRow(out.results, params, false);
    return out;
  }

  // What a one-row insert text needs to run for many rows: "insert into <table> [(<columns>)] values (<markers>)",
  // with no marker outside the list and each marker once. Its statements for 2, 4, ... kRowsPerStatement rows
  // repeat the list with '?' markers, row after row.
  struct RowsStatement {
    std::string head;            // the text up to and with "values"
    size_t markers = 0;          // of the one-row list
    sqlite3_stmt* one = nullptr;  // the one-row text, for which parameter each marker takes
    MarkerBinding binding;
    std::map<size_t, sqlite3_stmt*> prepared;  // by the number of rows
  };

  // Where the value list of an insert of that form begins, or npos.
  static size_t valueListOfInsert(std::string_view sql, size_t& markers) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t end = sql.size();
    while (end > 0 && space(sql[end - 1])) --end;
    if (end > 0 && sql[end - 1] == ';') --end;
    while (end > 0 && space(sql[end - 1])) --end;
    size_t at = 0;
    auto skipSpace = [&] {
      const size_t from = at;
      while (at < end && space(sql[at])) ++at;
      return at > from;
    };
    auto keyword = [&](std::string_view k) {
      if (end - at < k.size() || !equalsIgnoreCase(sql.substr(at, k.size()), k)) return false;
      if (at + k.size() < end && word(sql[at + k.size()])) return false;
      at += k.size();
      return true;
    };
    // A quoted name, or one of word characters and dots.
    auto name = [&] {
      const size_t from = at;
      while (at < end) {
        const char c = sql[at];
        if (c == '"' || c == '`' || c == '[') {
          const size_t close = sql.find(c == '[' ? ']' : c, at + 1);
          if (close == std::string_view::npos || close >= end) return false;
          at = close + 1;
        } else if (word(c) || c == '.') {
          ++at;
        } else {
          break;
        }
      }
      return at > from;
    };
    skipSpace();
    if (!keyword("insert") || !skipSpace() || !keyword("into") || !skipSpace() || !name()) return std::string_view::npos;
    skipSpace();
    if (at < end && sql[at] == '(') {
      for (++at;;) {
        skipSpace();
        if (!name()) return std::string_view::npos;
        skipSpace();
        if (at < end && sql[at] == ',') ++at;
        else break;
      }
      if (at >= end || sql[at] != ')') return std::string_view::npos;
      ++at;
      skipSpace();
    }
    if (!keyword("values")) return std::string_view::npos;
    const size_t list = at;
    skipSpace();
    if (at >= end || sql[at] != '(') return std::string_view::npos;
    markers = 0;
    for (++at;;) {
      skipSpace();
      const size_t from = at;
      if (at < end && (sql[at] == '?' || sql[at] == ':' || sql[at] == '@' || sql[at] == '$')) ++at;
      if (at == from) return std::string_view::npos;
      while (at < end && word(sql[at])) ++at;
      if (sql[from] != '?' && at == from + 1) return std::string_view::npos;
      ++markers;
      skipSpace();
      if (at < end && sql[at] == ',') ++at;
      else break;
    }
    if (at >= end || sql[at] != ')' || at + 1 != end) return std::string_view::npos;
    return list;
  }

  // The text's rows statement, made at its first use; null when the text is of another form or its markers do
  // not fit the parameters.
  RowsStatement* rowsStatement(const std::string& sql, const std::vector<BoundParameter>& params) {
    auto known = rowsStatements_.find(sql);
    if (known == rowsStatements_.end()) {
      const std::string text = resolveNames(sql);
      size_t markers = 0;
      const size_t list = valueListOfInsert(text, markers);
      RowsStatement made;
      if (list != std::string::npos) {
        sqlite3_stmt* one = nullptr;
        if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &one, nullptr) != SQLITE_OK || !one)
          return nullptr;  // its own error comes from the run of the first row
        if (static_cast<size_t>(sqlite3_bind_parameter_count(one)) == markers) {
          made.head = text.substr(0, list);
          made.markers = markers;
          made.one = one;
        } else {
          sqlite3_finalize(one);
        }
      }
      if (rowsStatements_.size() >= kRowsStatementCacheSize) clearRowsStatements();
      known = rowsStatements_.emplace(sql, std::move(made)).first;
    }
    RowsStatement& rs = known->second;
    if (!rs.one) return nullptr;
    if (!rs.binding.fits(params, 0, false)) {
      try {
        rs.binding = resolveMarkers(rs.one, params, 0, nullptr);
      } catch (const DbError&) {
        rs.binding = {};
        return nullptr;  // the run of the first row fails as it would alone
      }
    }
    return &rs;
  }

  sqlite3_stmt* rowsPrepared(RowsStatement& rs, size_t count) {
    sqlite3_stmt*& st = rs.prepared[count];
    if (st) return st;
    std::string text = rs.head;
    text.reserve(text.size() + count * (rs.markers * 2 + 3));
    for (size_t r = 0; r < count; ++r) {
      text += r ? ",(" : " (";
      for (size_t k = 0; k < rs.markers; ++k) text += k ? ",?" : "?";
      text += ')';
    }
    if (const int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &st, nullptr); rc != SQLITE_OK) {
      st = nullptr;
      failFromDb(rc);
    }
    return st;
  }

  // Runs count rows from first in one statement, inside a savepoint of its own. True when they are stored; false
  // when the statement failed and the savepoint took back whatever it did, so that the rows can run one by one.
  bool runRows(RowsStatement& rs, std::vector<BoundParameter>& params, const std::vector<Value>& values, size_t first,
               size_t count, int timeoutSeconds) {
    if (lost_) failLost();
    sqlite3_stmt* st = rowsPrepared(rs, count);
    const size_t width = params.size();
    if (dateTexts_.size() < count * rs.markers) dateTexts_.resize(count * rs.markers);
    static const Value kNone;
    for (size_t r = 0; r < count; ++r)
      for (size_t k = 0; k < rs.markers; ++k) {
        const size_t target = rs.binding.targets[k];
        const ParameterDirectionEnum direction = params[target].direction;
        bindValue(st, static_cast<int>(r * rs.markers + k + 1),
                  direction == adParamOutput || direction == adParamReturnValue ? kNone
                                                                                 : values[(first + r) * width + target]);
      }
    const bool open = !sqlite3_get_autocommit(db_);
    int rc = stepAlone(savepoint_, "SAVEPOINT qel_rows");
    if (rc == SQLITE_DONE) {
      Deadline guard(this, timeoutSeconds);
      rc = sqlite3_step(st);
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc == SQLITE_DONE) {
      // Outside a transaction the release commits, and a deferred constraint may fail it as it fails a row's
      // own commit: then the rows too run one by one.
      rc = stepAlone(release_, "RELEASE qel_rows");
      if (rc == SQLITE_DONE) return true;
    }
    // A transaction SQLite rolled back as a whole, or a wait for another connection's lock: the error stands.
    const bool rolledBack = open && sqlite3_get_autocommit(db_);
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK TO qel_rows", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE qel_rows", nullptr, nullptr, nullptr);
    }
    if (rolledBack || (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) failFromDb(rc);
    return false;
  }

  // Steps a kept one-statement text that returns no rows.
  int stepAlone(sqlite3_stmt*& st, const char* sql) {
    if (!st)
      if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr); rc != SQLITE_OK) {
        st = nullptr;
        return rc;
      }
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
  }

 public:
  ExecResult callProcedure(const std::string& name, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    std::lock_guard use(use_);
    if (lost_) failLost();
    auto proc = ProcedureRegistry::shared().find(name);
    if (!proc)
      if (auto system = systemProcedureCall(name, params)) return answer(*system);
    if (!proc) proc = storedProcedure(name);
    if (!proc)
      fail(error_number::kErrorsInCommand, "Could not find stored procedure '" + name + "'.", 2812);
    // The procedure's declared parameters take the caller's values by name, or by position when the caller's
    // parameters carry no names. A null or missing input takes the declared default.
    std::vector<BoundParameter> declared;
    std::vector<int> callerOf;  // declared index -> caller index, or -1
    std::vector<bool> used(params.size(), false);
    size_t position = 0;
    for (const auto& d : proc->parameters) {
      BoundParameter b{d.name, d.type, d.direction, d.size, 0, 0, d.defaultValue};
      int given = -1;
      for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].name.empty() && equalsIgnoreCase(bareName(params[i].name), bareName(d.name))) given = int(i);
      if (given < 0) {
        while (position < params.size() &&
               (!params[position].name.empty() || params[position].direction == adParamReturnValue))
          ++position;
        if (position < params.size()) given = int(position++);
      }
      if (given >= 0) {
        used[given] = true;
        const auto& g = params[given];
        bool input = g.direction == adParamInput || g.direction == adParamInputOutput || g.direction == adParamUnknown;
        if (input && !g.value.isNull()) b.value = coerce(g.value, d.type);
      }
      declared.push_back(std::move(b));
      callerOf.push_back(given);
    }
    Deadline guard(this, timeoutSeconds);
    ExecResult out;
    std::vector<ResultTable> all;  // every returning statement, for the output values
    exec("SAVEPOINT qel_procedure");
    try {
      for (const auto& statement : proc->statements) {
        ExecResult part;
        size_t unusedPositional = 0;
        runText(resolveNames(statement.sql),
                [&](sqlite3_stmt* st, MarkerBinding* binding) {
                  bindStatement(st, declared, unusedPositional, proc.get(), binding);
                },
                part);
        for (auto& r : part.results) {
          all.push_back(r);
          if (statement.resultSet) out.results.push_back(std::move(r));
        }
        if (part.recordsAffected >= 0)
          out.recordsAffected = std::max<int64_t>(out.recordsAffected, 0) + part.recordsAffected;
      }
    } catch (...) {
      // Undo the procedure's work, with the time-out disarmed so that the undo itself is not interrupted. An
      // interrupted statement may already have rolled back the whole transaction, savepoint included; the
      // original error is the one to report either way.
      disarmProgress();
      sqlite3_exec(db_, "ROLLBACK TO qel_procedure; RELEASE qel_procedure", nullptr, nullptr, nullptr);
      throw;
    }
    exec("RELEASE qel_procedure");
    // Output values by name from the final row, then handed back to the caller's parameters.
    outputsFromFinalRow(all, declared, true);
    for (size_t d = 0; d < declared.size(); ++d) {
      if (callerOf[d] < 0 || declared[d].direction == adParamInput) continue;
      auto& caller = params[callerOf[d]];
      if (caller.direction != adParamInput && caller.direction != adParamUnknown) caller.value = declared[d].value;
    }
    // A return value the procedure does not declare.
    for (size_t i = 0; i < params.size(); ++i)
      if (!used[i] && params[i].direction == adParamReturnValue) {
        std::vector<BoundParameter> one{params[i]};
        outputsFromFinalRow(all, one, true);
        params[i].value = one[0].value;
      }
    return out;
  }

  std::vector<BoundParameter> describeProcedure(const std::string& name) override {
    std::lock_guard use(use_);
    auto proc = ProcedureRegistry::shared().find(name);
    if (!proc) proc = storedProcedure(name);
    if (!proc) fail(error_number::kErrorsInCommand, "Could not find stored procedure '" + name + "'.", 2812);
    std::vector<BoundParameter> out;
    for (const auto& d : proc->parameters) out.push_back({"@" + d.name, d.type, d.direction, d.size, 0, 0, {}});
    return out;
  }

  void begin() override {
    std::lock_guard use(use_);
    exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
    lost_ = false;
  }
  void commit() override {
    std::lock_guard use(use_);
    bool lost = lost_;
    inTransaction_ = lost_ = false;
    if (lost) failLost();
    exec("COMMIT");
  }
  void rollback() override {
    std::lock_guard use(use_);
    inTransaction_ = lost_ = false;
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }

  // Makes a session its caller is done with as it was when opened: no transaction (also none begun in SQL
  // text), foreign keys on. A session that works in another database than it opened ("use"), holds temporary
  // objects or has a database attached by a batch cannot be, nor can a private in-memory database, which
  // another connection must never see.
  bool reset() override {
    std::lock_guard use(use_);
    if (target_.file == ":memory:") return false;
    try {
      disarmProgress();
      if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
      inTransaction_ = lost_ = expired_ = false;
      if (file_ != target_.file) return false;
      if (firstInteger("select count(*) from temp.sqlite_master") != 0) return false;
      ExecResult databases;
      runText("select name from pragma_database_list where name not in ('main', 'temp')",
              [](sqlite3_stmt*, MarkerBinding*) {}, databases);
      for (const auto& row : databases.results.at(0).rows)
        if (!attached_.count(row[0].toText())) return false;
      exec("PRAGMA foreign_keys=ON");
      return true;
    } catch (const DbError&) {
      return false;
    }
  }

  // The database files are the ones opened (not removed, renamed or replaced since: SQLite compares the file it
  // holds with the one its name now gives), and the login would still be admitted (sql_logins.h).
  bool stillValid() override {
    std::lock_guard use(use_);
    if (moved("main")) return false;
    for (const auto& alias : attached_)
      if (moved(alias.c_str())) return false;
    return sqlLoginStillAdmitted(login_);
  }
  bool seesPasswordChanges() const override { return true; }

 private:
  bool moved(const char* database) {
    int moved = 0;
    if (sqlite3_file_control(db_, database, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return true;
    return moved != 0;
  }

  int64_t firstInteger(const std::string& sql) {
    ExecResult r;
    runText(sql, [](sqlite3_stmt*, MarkerBinding*) {}, r);
    return r.results.empty() || r.results[0].rows.empty() ? 0 : r.results[0].rows[0][0].toInteger();
  }

  // Arms the progress handler for one call: past the deadline the running statement is interrupted. The wait
  // for another connection's lock is as long (the busy time-out, set only when it changes).
  struct Deadline {
    Deadline(SqliteSession* s, int seconds) : session(s) {
      session->expired_ = false;
      if (seconds > 0) {
        session->deadline_ = Clock::now() + std::chrono::seconds(seconds);
        sqlite3_progress_handler(session->db_, 1000, &SqliteSession::onProgress, session);
        session->progressArmed_ = true;
      }
      const int busy = seconds > 0 ? seconds * 1000 : INT_MAX;
      if (busy != session->busyTimeout_) {
        sqlite3_busy_timeout(session->db_, busy);
        session->busyTimeout_ = busy;
      }
    }
    ~Deadline() { session->disarmProgress(); }
    SqliteSession* session;
  };

  void disarmProgress() {
    if (!progressArmed_) return;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    progressArmed_ = false;
  }

  static int onProgress(void* self) {
    auto* s = static_cast<SqliteSession*>(self);
    if (Clock::now() < s->deadline_) return 0;
    s->expired_ = true;
    return 1;
  }

  // The connection is opened without SQLite's own mutex: every use of it, and of its statements, is inside a call
  // of this session, which holds use_.
  void openFile(const std::string& file, bool create) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string detail = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close_v2(db);
      std::string name = std::filesystem::path(file).stem().string();
      if (rc == SQLITE_CANTOPEN)
        fail(error_number::kFail, "Cannot open database \"" + name + "\" requested by the login. The login failed.",
             4060);
      fail(error_number::kFail, "Cannot open database \"" + name + "\": " + detail, rc);
    }
    clearStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = db;
    file_ = file;
    attached_.clear();
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 30000);
    busyTimeout_ = 30000;
    progressArmed_ = false;
    sqlite3_set_authorizer(db_, onAuthorize, this);
    if (file != ":memory:") exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
  }

  // A batch reaches only the databases of its server: ATTACH of a file outside the server's folder (or of one
  // that is no plain file name) is refused; the session's own attaching of the folder's databases is allowed.
  static int onAuthorize(void* self, int action, const char* file, const char*, const char*, const char*) {
    if (action != SQLITE_ATTACH) return SQLITE_OK;
    auto* s = static_cast<SqliteSession*>(self);
    if (s->attaching_) return SQLITE_OK;
    // A relative name would be opened from the process's folder: only a full path into the server's folder.
    if (!file || s->target_.folder.empty() || !std::filesystem::path(file).is_absolute()) return SQLITE_DENY;
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(s->target_.folder, ec);
    const auto named = std::filesystem::weakly_canonical(file, ec);
    if (ec || named.parent_path() != folder) return SQLITE_DENY;
    return SQLITE_OK;
  }

  [[noreturn]] void fail(int32_t number, std::string description, int native = 0, std::string sqlState = {}) {
    ErrorInfo info{number, kSourceSqlite, redactSecrets(std::move(description), secrets_), std::move(sqlState),
                   native};
    throw DbError(std::move(info));
  }

  // SQLite rolls a whole transaction back after some errors (an interrupted write, a full disk). Statements
  // after that would run outside any transaction and stand even when the transaction is meant to roll back, so
  // the session refuses them until the transaction is ended.
  [[noreturn]] void failLost() {
    fail(error_number::kFail, "The transaction was rolled back after an earlier error; end it before going on.");
  }

  [[noreturn]] void failFromDb(int rc) {
    if (inTransaction_ && sqlite3_get_autocommit(db_)) lost_ = true;
    if (expired_ || (rc & 0xff) == SQLITE_INTERRUPT) fail(error_number::kTimeout, "Query timeout expired", rc, "HYT00");
    // Waiting for another connection's lock past the time-out is a time-out too.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
      fail(error_number::kTimeout, "Query timeout expired: the database is locked by another connection", rc, "HYT00");
    int32_t number = error_number::kFail;
    std::string state = "HY000";
    switch (rc & 0xff) {
      case SQLITE_CONSTRAINT: number = error_number::kIntegrityViolation; state = "23000"; break;
      case SQLITE_ERROR: number = error_number::kErrorsInCommand; state = "42000"; break;
      default: break;
    }
    std::string message = sqlite3_errmsg(db_);
    if (number == error_number::kErrorsInCommand && message.rfind("no such table", 0) == 0) {
      number = error_number::kNoSuchTable;
      state = "42S02";
    }
    fail(number, message, rc, state);
  }

  void exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) failFromDb(rc);
  }

  // Runs each statement of sql; prepared, when given, is the cached statement of the whole text.
  template <class Bind>
  void runText(const std::string& sql, Bind&& bind, ExecResult& out, Prepared* prepared = nullptr) {
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      MarkerBinding* binding = nullptr;
      int rc = SQLITE_OK;
      bool whole = tail == sql.c_str();
      if (auto hit = !whole || prepared ? statements_.end() : statements_.find(sql); hit != statements_.end())
        prepared = &hit->second;
      if (whole && prepared) {
        raw = prepared->statement;  // the same one-statement text again: no new prepare
        binding = &prepared->binding;
        tail = end;
      } else {
        rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &raw, &tail);
        if (rc != SQLITE_OK) failFromDb(rc);
        if (!raw) continue;  // blanks or a comment
        while (tail < end && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
        if (whole && tail == end) {
          if (statements_.size() >= kStatementCacheSize) clearPrepared();
          binding = &statements_.emplace(sql, Prepared{raw, {}}).first->second.binding;
        }
      }
      bool cached = whole && tail == end;
      // A cached statement is reset (its read lock released, its bindings cleared) however the call ends.
      std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> st(
          raw, cached ? +[](sqlite3_stmt* p) {
            sqlite3_reset(p);
            sqlite3_clear_bindings(p);
          }
                      : +[](sqlite3_stmt* p) { sqlite3_finalize(p); });
      bind(raw, binding);
      int columns = sqlite3_column_count(raw);
      ResultTable table;
      for (int c = 0; c < columns; ++c) {
        const char* decl = sqlite3_column_decltype(raw, c);
        std::string declLower = decl ? lower(decl) : "";
        DataTypeEnum type = typeFromDecl(declLower);
        table.columns.push_back({sqlite3_column_name(raw, c), type, type == adEmpty ? 0 : declaredSize(declLower, type),
                                 true});
      }
      int before = sqlite3_total_changes(db_);
      std::vector<DataTypeEnum> types;
      for (const auto& column : table.columns) types.push_back(column.type);
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        std::vector<Value>& row = table.rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) row.emplace_back(readColumn(sqlite3_column_value(raw, c), types[static_cast<size_t>(c)]));
      }
      if (rc != SQLITE_DONE) failFromDb(rc);
      if (columns > 0) {
        inferTypes(table);
        out.results.push_back(std::move(table));
      } else if (!sqlite3_stmt_readonly(raw)) {
        int changed = sqlite3_total_changes(db_) - before;
        out.recordsAffected = std::max<int64_t>(out.recordsAffected, 0) + changed;
      }
    }
  }

  // Text and binary values are bound in place: the values outlive the statement's run, after which a cached
  // statement's bindings are cleared and any other statement is finalized (runText). A date's text is written
  // into the session's room for marker i (made by bindStatement), which stays until the next statement is bound.
  void bindValue(sqlite3_stmt* st, int i, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case Value::Kind::Null: rc = sqlite3_bind_null(st, i); break;
      case Value::Kind::Integer: rc = sqlite3_bind_int64(st, i, *v.integer()); break;
      case Value::Kind::Double: rc = sqlite3_bind_double(st, i, *v.real()); break;
      case Value::Kind::Boolean: rc = sqlite3_bind_int(st, i, *v.boolean() ? 1 : 0); break;
      case Value::Kind::Binary:
        rc = sqlite3_bind_blob64(st, i, v.binary()->data(), v.binary()->size(), SQLITE_STATIC);
        break;
      case Value::Kind::Text:
        rc = sqlite3_bind_text64(st, i, v.text()->data(), v.text()->size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      case Value::Kind::Decimal:
        rc = sqlite3_bind_text64(st, i, v.decimal()->text.data(), v.decimal()->text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      case Value::Kind::DateTime: {
        char* room = dateTexts_.at(static_cast<size_t>(i) - 1).data();
        rc = sqlite3_bind_text64(st, i, room, v.dateTime()->writeText(room), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) failFromDb(rc);
  }

  // Binds '?' markers to the parameters in order (return values skipped) and named markers by name. A cached
  // statement keeps which parameter each of its markers took, and binds the same way again while the
  // parameters carry the same names and directions (their values are bound afresh).
  void bindStatement(sqlite3_stmt* st, std::vector<BoundParameter>& params, size_t& nextPositional,
                     const Procedure* proc, MarkerBinding* binding) {
    MarkerBinding made;
    if (!binding || !binding->fits(params, nextPositional, proc != nullptr)) {
      made = resolveMarkers(st, params, nextPositional, proc);
      if (binding) *binding = std::move(made);
      else binding = &made;
    }
    static const Value kNone;
    // Room for every marker's date before any is bound: binding one must not move another's text.
    if (dateTexts_.size() < binding->targets.size()) dateTexts_.resize(binding->targets.size());
    for (size_t i = 0; i < binding->targets.size(); ++i) {
      const BoundParameter& p = params[binding->targets[i]];
      bindValue(st, static_cast<int>(i + 1),
                p.direction == adParamOutput || p.direction == adParamReturnValue ? kNone : p.value);
    }
    nextPositional = binding->nextPositional;
  }

  // Which parameter each marker of the statement takes; fails for a marker that none fits.
  MarkerBinding resolveMarkers(sqlite3_stmt* st, const std::vector<BoundParameter>& params, size_t nextPositional,
                               const Procedure* proc) {
    MarkerBinding out;
    out.procedure = proc != nullptr;
    out.firstPositional = nextPositional;
    for (const auto& p : params) {
      out.names.push_back(p.name);
      out.directions.push_back(p.direction);
    }
    // The callers' names without their markers (a statement may name each many times).
    auto bare = [&](size_t k) {
      std::string_view name = params[k].name;
      if (!name.empty() && (name[0] == '@' || name[0] == ':' || name[0] == '$')) name.remove_prefix(1);
      return name;
    };
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
      const char* rawName = sqlite3_bind_parameter_name(st, i);
      size_t target = params.size();
      if (!rawName || rawName[0] == '?') {
        size_t index = nextPositional;
        if (rawName) index = static_cast<size_t>(std::atoi(rawName + 1)) - 1;
        while (!rawName && index < params.size() && params[index].direction == adParamReturnValue) ++index;
        if (index < params.size()) target = index;
        if (!rawName) nextPositional = index + 1;
      } else {
        const std::string_view name(rawName + 1);
        for (size_t k = params.size(); k-- > 0;)  // the last of equal names
          if (equalsIgnoreCase(bare(k), name)) {
            target = k;
            break;
          }
        if (target == params.size() && !proc) {
          // Unnamed parameters bind named markers in order of appearance.
          size_t index = nextPositional;
          while (index < params.size() && params[index].direction == adParamReturnValue) ++index;
          if (index < params.size() && params[index].name.empty()) {
            target = index;
            nextPositional = index + 1;
          }
        }
      }
      if (target == params.size())
        fail(static_cast<int32_t>(0x80040E10), "No value given for one or more required parameters.", 0, "07002");
      out.targets.push_back(target);
    }
    out.nextPositional = nextPositional;
    out.valid = true;
    return out;
  }

  static ResultTable oneRow(std::vector<Column> columns, std::vector<Value> row) {
    ResultTable t;
    t.columns = std::move(columns);
    t.rows.push_back(std::move(row));
    return t;
  }

  bool databaseExists(const std::string& name) {
    if (target_.folder.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(databaseFile(target_.folder, name), ec);
  }

  // Linked servers live in the server's master database. Remote passwords are not kept: no provider here
  // reaches a linked server, and a stored password would only be a secret at rest.
  template <class Fn>
  auto withMaster(Fn&& fn) {
    if (target_.folder.empty())
      fail(error_number::kFeatureNotAvailable, "Linked servers need a server folder as Data Source.");
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(databaseFile(target_.folder, "master").c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> master(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) fail(error_number::kFail, "Cannot open the master database.", rc);
    sqlite3_busy_timeout(raw, 30000);
    rc = sqlite3_exec(raw,
                      "create table if not exists qel_linked_servers (name text primary key collate nocase, "
                      "product text, provider text, datasrc text);"
                      "create table if not exists qel_linked_logins (server text collate nocase, "
                      "local_login text collate nocase, remote_login text, primary key (server, local_login));"
                      "create table if not exists qel_databases (name text primary key collate nocase, "
                      "compatibility_level int not null)",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(error_number::kFail, sqlite3_errmsg(raw), rc);
    return fn(raw);
  }

  // Runs one statement on db with text values bound in order; returns the first column of the first row.
  int64_t masterQuery(sqlite3* db, const char* sql, const std::vector<std::string>& values) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) fail(error_number::kFail, sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
    for (size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(raw, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(raw, 0);
    if (rc != SQLITE_DONE) fail(error_number::kFail, sqlite3_errmsg(db), rc);
    return 0;
  }

  // Three-part names "db.dbo.object": the connection's own database is "main", another database of the server
  // folder is attached under its lower-case name (once per database file the connection works in).
  std::optional<std::string> databasePrefix(const std::string& db) {
    if (target_.folder.empty()) return std::nullopt;
    const std::string file = databaseFile(target_.folder, db);
    if (file == file_) return std::string("main.");
    if (!databaseExists(db)) return std::nullopt;
    const std::string alias = lower(db);
    if (!attached_.count(alias)) {
      sqlite3_stmt* raw = nullptr;
      const std::string attach = "ATTACH DATABASE ? AS " + quoteDoubleQuoted(alias);
      attaching_ = true;
      const int prepared = sqlite3_prepare_v2(db_, attach.c_str(), -1, &raw, nullptr);
      attaching_ = false;
      if (prepared != SQLITE_OK) failFromDb(sqlite3_errcode(db_));
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
      sqlite3_bind_text(raw, 1, file.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(raw) != SQLITE_DONE) failFromDb(sqlite3_errcode(db_));
      attached_.insert(alias);
    }
    return quoteDoubleQuoted(alias) + ".";
  }
  std::string resolveNames(const std::string& sql) {
    if (target_.folder.empty()) return sql;
    return rewriteThreePartNames(sql, [&](const std::string& db) { return databasePrefix(db); });
  }

  // A procedure kept in a database file (storeProcedure, procedure_registry.h): "db.dbo.name" looks in database
  // db of the folder, "[dbo.]name" in the connection's own.
  std::shared_ptr<const Procedure> storedProcedure(const std::string& name) {
    std::string bare;
    for (char c : name)
      if (c != '[' && c != ']') bare += c;
    std::string schema = "main.";
    const size_t dot = bare.rfind('.');
    const std::string proc = dot == std::string::npos ? bare : bare.substr(dot + 1);
    const size_t first = bare.find('.');
    if (first != std::string::npos && first != dot) {
      auto prefix = databasePrefix(bare.substr(0, first));
      if (!prefix) return nullptr;
      schema = *prefix;
    }
    auto rows = [&](const std::string& sql) {
      std::vector<BoundParameter> p{{"", adVarWChar, adParamInput, 0, 0, 0, Value(proc)}};
      ExecResult r;
      size_t next = 0;
      runText(sql, [&](sqlite3_stmt* s, MarkerBinding* b) { bindStatement(s, p, next, nullptr, b); }, r);
      return r.results.empty() ? std::vector<std::vector<Value>>{} : r.results[0].rows;
    };
    ExecResult tables;
    runText("select count(*) from " + schema + "sqlite_master where name = 'qel_procedure_statements'",
            [](sqlite3_stmt*, MarkerBinding*) {}, tables);
    if (tables.results.empty() || tables.results[0].rows[0][0].toInteger() == 0) return nullptr;
    Procedure p;
    p.name = proc;
    for (auto& row : rows("select sql, result_set from " + schema +
                          "qel_procedure_statements where procedure = ? collate nocase order by ordinal"))
      p.statements.push_back({row[0].toText(), row[1].toInteger() != 0});
    if (p.statements.empty()) return nullptr;
    for (auto& row : rows("select name, type, direction, size, default_value from " + schema +
                          "qel_procedure_parameters where procedure = ? collate nocase order by ordinal"))
      p.parameters.push_back({row[0].toText(), static_cast<DataTypeEnum>(row[1].toInteger()),
                              static_cast<ParameterDirectionEnum>(row[2].toInteger()), row[3].toInteger(), row[4]});
    return std::make_shared<const Procedure>(std::move(p));
  }

  // The level "alter database ... set compatibility_level" gave the database, else SQL Server 2008's.
  int64_t compatibilityLevel(const std::string& name) {
    return withMaster([&](sqlite3* db) {
      const int64_t set = masterQuery(db, "select compatibility_level from qel_databases where name = ?", {name});
      return set > 0 ? set : kDefaultCompatibilityLevel;
    });
  }

  static ExecResult count(const std::string& column, int64_t n) {
    ExecResult r;
    r.results.push_back(oneRow({{column, adInteger, 4, false}}, {Value(n)}));
    return r;
  }

  void requireDatabase(const std::string& name) {
    if (target_.folder.empty() || (!databaseExists(name) && lower(name) != "master"))
      fail(error_number::kFail, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.",
           911, "42000");
  }

  // The SQL Server statements that look at or change the server rather than a database (server_statements.h).
  // Every name and value reaches SQLite only as a bound value.
  std::optional<ExecResult> answerServerStatement(const std::string& sql) {
    auto statement = parseServerStatement(sql);
    if (!statement) return std::nullopt;
    return answer(*statement);
  }

  ExecResult answer(ServerStatement& st) {
    using K = ServerStatement::Kind;
    const std::string& name = st.name;
    switch (st.kind) {
      case K::Use:
        if (target_.folder.empty() || !databaseExists(name))
          fail(error_number::kFail,
               "Database '" + name + "' does not exist. Make sure that the name is entered correctly.", 911, "42000");
        openFile(databaseFile(target_.folder, name), false);
        return ExecResult{};
      case K::CreateDatabase: {
        if (target_.folder.empty())
          fail(error_number::kFeatureNotAvailable, "CREATE DATABASE needs a server folder as Data Source.");
        if (databaseExists(name))
          fail(error_number::kFail, "Database '" + name + "' already exists. Choose a different database name.", 1801,
               "42000");
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(databaseFile(target_.folder, name).c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK) fail(error_number::kFail, "Could not create database '" + name + "'.", rc);
        return ExecResult{};
      }
      case K::HelpDb: {
        if (!databaseExists(name) && lower(name) != "master")
          fail(error_number::kFail, "The database '" + name + "' does not exist. Supply a valid database name.",
               15010, "42000");
        ExecResult r;
        r.results.push_back(oneRow({{"name", adVarWChar, 128, false}, {"compatibility_level", adTinyInt, 1, false}},
                                   {Value(name), Value(compatibilityLevel(name))}));
        return r;
      }
      case K::SetCompatibilityLevel:
        requireDatabase(name);
        withMaster([&](sqlite3* db) {
          return masterQuery(db, "insert or replace into qel_databases values (?, ?)", {name, std::to_string(st.level)});
        });
        return ExecResult{};
      case K::ObjectExists: {
        std::vector<BoundParameter> p{{"", adVarWChar, adParamInput, 0, 0, 0, Value(name)}};
        ExecResult inner;
        size_t next = 0;
        runText("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE lower(name) = lower(?))",
                [&](sqlite3_stmt* s, MarkerBinding* b) { bindStatement(s, p, next, nullptr, b); }, inner);
        ExecResult r;
        r.results.push_back(oneRow({{"", adInteger, 4, false}}, {inner.results[0].rows[0][0]}));
        return r;
      }
      case K::LinkedServerCount:
        return count(st.column, withMaster([&](sqlite3* db) {
          return masterQuery(db, "select count(*) from qel_linked_servers where name = ?", {name});
        }));
      case K::LinkedLoginCount:
        return count(st.column, withMaster([&](sqlite3* db) {
          return masterQuery(db, "select count(*) from qel_linked_logins where server = ? and local_login = ?",
                             {name, st.login});
        }));
      case K::AddLinkedServer: {
        auto& args = st.args;
        const std::string server = args["server"];
        withMaster([&](sqlite3* db) {
          if (masterQuery(db, "select count(*) from qel_linked_servers where name = ?", {server}) > 0)
            fail(error_number::kFail, "The server '" + server + "' already exists.", 15028, "42000");
          masterQuery(db, "insert into qel_linked_servers values (?, ?, ?, ?)",
                      {server, args["srvproduct"], args["provider"], args["datasrc"]});
          return 0;
        });
        return ExecResult{};
      }
      case K::AddLinkedServerLogin: {
        auto& args = st.args;
        const std::string server = args["rmtsrvname"], local = args["locallogin"];
        withMaster([&](sqlite3* db) {
          if (masterQuery(db, "select count(*) from qel_linked_servers where name = ?", {server}) == 0)
            fail(error_number::kFail,
                 "The server '" + server + "' does not exist. Use sp_helpserver to show available servers.", 15015,
                 "42000");
          if (args.count("locallogin") && local.empty())
            fail(error_number::kFail, "'' is not a valid login or you do not have permission.", 15007, "42000");
          masterQuery(db, "insert or replace into qel_linked_logins values (?, ?, ?)", {server, local, args["rmtuser"]});
          return 0;
        });
        return ExecResult{};
      }
    }
    return ExecResult{};
  }

  void clearStatements() {
    clearPrepared();
    clearRowsStatements();
    for (sqlite3_stmt** st : {&savepoint_, &release_}) {
      sqlite3_finalize(*st);
      *st = nullptr;
    }
  }
  void clearPrepared() {
    for (auto& [text, prepared] : statements_) sqlite3_finalize(prepared.statement);
    statements_.clear();
  }
  void clearRowsStatements() {
    for (auto& [text, rs] : rowsStatements_) {
      sqlite3_finalize(rs.one);
      for (auto& [count, st] : rs.prepared) sqlite3_finalize(st);
    }
    rowsStatements_.clear();
  }

  static constexpr size_t kStatementCacheSize = 64;
  static constexpr size_t kRowsPerStatement = 64;  // a power of two: fewer rows take the halves
  static constexpr size_t kRowsStatementCacheSize = 16;  // texts, each with up to six statements of many rows
  std::unordered_map<std::string, RowsStatement> rowsStatements_;  // by the caller's text
  sqlite3_stmt* savepoint_ = nullptr;  // around a rows statement
  sqlite3_stmt* release_ = nullptr;
  std::mutex use_;  // held by every call: one thread at a time uses the connection and its statements
  std::unordered_map<std::string, Prepared> statements_;  // prepared one-statement texts of this database
  std::string plainText_;  // the last text execute() found to be no server statement
  std::vector<std::array<char, DateTime::kTextCapacity>> dateTexts_;  // bound dates' texts, by marker
  SqliteTarget target_;
  std::vector<std::string> secrets_;
  SqlLoginProof login_;  // what admitted the connection's login
  sqlite3* db_ = nullptr;
  std::string file_;                 // the database file db_ works in
  std::set<std::string> attached_;   // other databases of the folder attached to it, by lower-case name
  bool attaching_ = false;           // the session attaches one of them (the authorizer lets it)
  Clock::time_point deadline_{};
  bool expired_ = false;
  bool progressArmed_ = false;  // the progress handler is set (Deadline)
  int busyTimeout_ = 0;         // the busy time-out last set, in milliseconds
  bool inTransaction_ = false;  // begin() ran and neither commit() nor rollback() since
  bool lost_ = false;           // ... and SQLite has rolled that transaction back on its own
};

}  // namespace

std::shared_ptr<Session> openSqliteSession(const ConnectionString& cs, int /*connectTimeoutSeconds*/) {
  auto target = resolveSqliteTarget(cs.first(cs_keys::kServer).value_or(""), cs.first(cs_keys::kDatabase).value_or(""));
  // The server's master database is made on first use; any other database must exist ("create database").
  bool create = target.file == ":memory:" || (!target.folder.empty() &&
                                              std::filesystem::path(target.file).stem() == "master") ||
                (target.folder.empty() && !std::filesystem::exists(target.file));
  // A server folder with logins checks the credentials first (sql_logins.h).
  SqlLoginProof login;
  login.always = true;
  if (!target.folder.empty()) {
    const std::string integrated = cs.value("Integrated Security");
    const std::string trusted = cs.value("Trusted_Connection");
    const bool sspi = equalsIgnoreCase(integrated, "SSPI") || equalsIgnoreCase(integrated, "true") ||
                      equalsIgnoreCase(integrated, "yes") || equalsIgnoreCase(trusted, "yes") ||
                      equalsIgnoreCase(trusted, "true");
    login = checkSqlLogin(target.folder, cs.first(cs_keys::kUser).value_or(""),
                          cs.first(cs_keys::kPassword).value_or(""), sspi);
  }
  return std::make_shared<SqliteSession>(std::move(target), cs.secrets(), create, std::move(login));
}

}  // namespace platform::db
