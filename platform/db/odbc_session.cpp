// The ODBC provider over unixODBC: SQL Server through FreeTDS, PostgreSQL through psqlODBC, SQLite through its
// ODBC driver. Text travels as UTF-16 (SQL_C_WCHAR) so that no driver's idea of the locale's character set
// matters.
#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "platform/db/db_error.h"
#include "platform/db/odbc_installer.h"
#include "platform/db/provider.h"
#include "platform/db/provider_common.h"
#include "platform/text/ansi_codepage.h"

namespace platform::db {
namespace {

constexpr SQLLEN kDefaultTextSize = 4000;

std::u16string wide(std::string_view s) { return platform::text::Utf8ToUtf16(s); }

class OdbcSession : public Session {
 public:
  OdbcSession(const ConnectionString& cs, int connectTimeoutSeconds) : secrets_(cs.secrets()) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw DbError(error_number::kFail, kSourceOdbc, "Cannot allocate an ODBC environment");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_);
    if (connectTimeoutSeconds > 0)
      SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(connectTimeoutSeconds)), 0);
    std::u16string text = wide(odbcConnectionText(cs));
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                     static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT);
    check(rc, SQL_HANDLE_DBC, dbc_);
    connected_ = true;
    char name[256] = {};
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &len))) dbms_ = name;
  }

  ~OdbcSession() override {
    if (connected_) {
      if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
    }
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  std::string providerName() const override { return kSourceOdbc; }
  std::string quoteIdentifier(const std::string& name) const override { return quoteDoubleQuoted(name); }

  ExecResult execute(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    return run(sql, params, timeoutSeconds);
  }

  ExecResult callProcedure(const std::string& name, std::vector<BoundParameter>& params, int timeoutSeconds) override {
    // ODBC's call escape: "{? = call name(?, ...)}" when a return value is wanted, the return value bound first.
    std::vector<BoundParameter> ordered;
    bool hasReturn = false;
    for (auto& p : params)
      if (p.direction == adParamReturnValue && !hasReturn) {
        ordered.insert(ordered.begin(), p);
        hasReturn = true;
      }
    std::string args;
    for (auto& p : params)
      if (p.direction != adParamReturnValue) {
        args += args.empty() ? "?" : ", ?";
        ordered.push_back(p);
      }
    std::string sql = std::string("{") + (hasReturn ? "? = " : "") + "call " + name + "(" + args + ")}";
    ExecResult result = run(sql, ordered, timeoutSeconds);
    // Back into the caller's order.
    size_t k = hasReturn ? 1 : 0;
    bool returnDone = false;
    for (auto& p : params) {
      if (p.direction == adParamReturnValue && !returnDone) {
        p.value = ordered[0].value;
        returnDone = true;
      } else if (p.direction != adParamReturnValue) {
        p.value = ordered[k++].value;
      }
    }
    return result;
  }

  std::vector<BoundParameter> describeProcedure(const std::string& name) override {
    Stmt st(this);
    std::u16string w = wide(name);
    check(SQLProcedureColumnsW(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(w.data()),
                               static_cast<SQLSMALLINT>(w.size()), nullptr, 0),
          SQL_HANDLE_STMT, st.h);
    std::vector<BoundParameter> out;
    while (SQL_SUCCEEDED(SQLFetch(st.h))) {
      std::string column = textColumn(st.h, 4);
      SQLSMALLINT kind = static_cast<SQLSMALLINT>(intColumn(st.h, 5));
      SQLSMALLINT sqlType = static_cast<SQLSMALLINT>(intColumn(st.h, 6));
      ParameterDirectionEnum dir = adParamInput;
      if (kind == SQL_PARAM_OUTPUT) dir = adParamOutput;
      else if (kind == SQL_PARAM_INPUT_OUTPUT) dir = adParamInputOutput;
      else if (kind == SQL_RETURN_VALUE) dir = adParamReturnValue;
      else if (kind == SQL_RESULT_COL) continue;
      out.push_back({column, typeFromSql(sqlType), dir, intColumn(st.h, 8), 0, 0, {}});
    }
    return out;
  }

  void begin() override {
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_);
    inTransaction_ = true;
  }
  void commit() override { endTransaction(SQL_COMMIT); }
  void rollback() override { endTransaction(SQL_ROLLBACK); }

  // PostgreSQL sessions are kept for reuse: what a caller can leave behind in one is undone here (a transaction,
  // also one begun in SQL text; cursors; a role taken; notifications listened to; advisory locks; temporary
  // tables and sequences). The settings made at connect (psqlODBC's, ConnSettings) stay. Other databases'
  // sessions are closed: nothing general resets them.
  bool reset() override {
    if (dbms_ != "PostgreSQL") return false;
    try {
      if (inTransaction_) endTransaction(SQL_ROLLBACK);
      std::vector<BoundParameter> none;
      run("rollback", none, kHousekeepingSeconds);
      run("close all; reset session authorization; reset role; unlisten *; select pg_advisory_unlock_all(); "
          "discard temp; discard sequences",
          none, kHousekeepingSeconds);
      return true;
    } catch (const DbError&) {
      return false;
    }
  }

  // The server is still there and the login may still log in (not dropped, not NOLOGIN, not past VALID UNTIL).
  // A changed password does not show here: PostgreSQL keeps no trace of it that an ordinary login may read.
  bool stillValid() override {
    if (dbms_ != "PostgreSQL") return false;
    try {
      std::vector<BoundParameter> none;
      ExecResult r = run("select count(*) from pg_roles where rolname = session_user and rolcanlogin and "
                         "(rolvaliduntil is null or rolvaliduntil > now())",
                         none, kHousekeepingSeconds);
      return !r.results.empty() && !r.results[0].rows.empty() && r.results[0].rows[0][0].toInteger() > 0;
    } catch (const DbError&) {
      return false;
    }
  }

 private:
  static constexpr int kHousekeepingSeconds = 5;

  struct Stmt {
    explicit Stmt(OdbcSession* s) {
      s->check(SQLAllocHandle(SQL_HANDLE_STMT, s->dbc_, &h), SQL_HANDLE_DBC, s->dbc_);
    }
    ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    SQLHSTMT h = SQL_NULL_HSTMT;
  };

  // One parameter's buffers, alive until the statement is done.
  struct Slot {
    SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
    SQLULEN columnSize = 0;
    std::vector<char> buffer;
    SQLLEN indicator = 0;
  };

  void endTransaction(SQLSMALLINT how) {
    if (!inTransaction_) return;
    inTransaction_ = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    check(rc, SQL_HANDLE_DBC, dbc_);
  }

  void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    std::vector<ErrorInfo> errors;
    for (SQLSMALLINT i = 1;; ++i) {
      SQLWCHAR state[6] = {}, message[2048] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT len = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 2047, &len))) break;
      std::string s = platform::text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(state), 5));
      std::string m = platform::text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(message),
                                                      std::min<size_t>(len, 2047)));
      errors.push_back({numberFor(s), kSourceOdbc, redactSecrets(m, secrets_), s, static_cast<int32_t>(native)});
    }
    if (errors.empty())
      errors.push_back({error_number::kFail, kSourceOdbc, "ODBC call failed with return code " + std::to_string(rc),
                        "HY000", rc});
    DbError e(errors.front());
    e.all = errors;
    throw e;
  }

  static int32_t numberFor(const std::string& state) {
    if (state == "HYT00" || state == "HYT01" || state == "57014") return error_number::kTimeout;
    if (state.rfind("23", 0) == 0) return error_number::kIntegrityViolation;
    if (state == "42S02" || state == "42P01") return error_number::kNoSuchTable;
    if (state.rfind("42", 0) == 0 || state == "37000") return error_number::kErrorsInCommand;
    return error_number::kFail;
  }

  static DataTypeEnum typeFromSql(SQLSMALLINT t) {
    switch (t) {
      case SQL_CHAR: return adChar;
      case SQL_VARCHAR: return adVarChar;
      case SQL_LONGVARCHAR: return adLongVarChar;
      case SQL_WCHAR: return adWChar;
      case SQL_WVARCHAR: return adVarWChar;
      case SQL_WLONGVARCHAR: return adLongVarWChar;
      case SQL_DECIMAL: case SQL_NUMERIC: return adNumeric;
      case SQL_SMALLINT: return adSmallInt;
      case SQL_INTEGER: return adInteger;
      case SQL_BIGINT: return adBigInt;
      case SQL_TINYINT: return adUnsignedTinyInt;
      case SQL_REAL: return adSingle;
      case SQL_FLOAT: case SQL_DOUBLE: return adDouble;
      case SQL_BIT: return adBoolean;
      case SQL_TYPE_DATE: case SQL_DATE: return adDBDate;
      case SQL_TYPE_TIME: case SQL_TIME: return adDBTime;
      case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return adDBTimeStamp;
      case SQL_GUID: return adGUID;
      case SQL_BINARY: return adBinary;
      case SQL_VARBINARY: return adVarBinary;
      case SQL_LONGVARBINARY: return adLongVarBinary;
      default: return adVarWChar;
    }
  }

  static SQLSMALLINT sqlTypeFor(DataTypeEnum t) {
    switch (t) {
      case adTinyInt: case adUnsignedTinyInt: return SQL_TINYINT;
      case adSmallInt: return SQL_SMALLINT;
      case adInteger: return SQL_INTEGER;
      case adBigInt: return SQL_BIGINT;
      case adSingle: return SQL_REAL;
      case adDouble: return SQL_DOUBLE;
      case adCurrency: case adDecimal: case adNumeric: return SQL_NUMERIC;
      case adBoolean: return SQL_BIT;
      case adDBDate: return SQL_TYPE_DATE;
      case adDBTime: return SQL_TYPE_TIME;
      case adDate: case adDBTimeStamp: return SQL_TYPE_TIMESTAMP;
      case adGUID: return SQL_GUID;
      case adBinary: return SQL_BINARY;
      case adVarBinary: return SQL_VARBINARY;
      case adLongVarBinary: return SQL_LONGVARBINARY;
      case adChar: return SQL_CHAR;
      case adVarChar: return SQL_VARCHAR;
      case adLongVarChar: return SQL_LONGVARCHAR;
      case adWChar: return SQL_WCHAR;
      case adLongVarWChar: return SQL_WLONGVARCHAR;
      default: return SQL_WVARCHAR;
    }
  }

  // The ADO type a parameter of type adVariant or adEmpty takes from its value.
  static DataTypeEnum typeOfValue(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Integer: return adBigInt;
      case Value::Kind::Double: return adDouble;
      case Value::Kind::Boolean: return adBoolean;
      case Value::Kind::Binary: return adVarBinary;
      case Value::Kind::DateTime: return adDBTimeStamp;
      case Value::Kind::Decimal: return adNumeric;
      default: return adVarWChar;
    }
  }

  static void putText(Slot& slot, const std::u16string& text, size_t capacityChars) {
    size_t chars = std::max(capacityChars, text.size()) + 1;
    slot.buffer.assign(chars * sizeof(char16_t), 0);
    std::memcpy(slot.buffer.data(), text.data(), text.size() * sizeof(char16_t));
    slot.indicator = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
  }

  Slot prepareSlot(const BoundParameter& p) {
    Slot slot;
    DataTypeEnum type = p.type == adVariant || p.type == adEmpty ? typeOfValue(p.value) : p.type;
    slot.sqlType = sqlTypeFor(type);
    bool in = p.direction == adParamInput || p.direction == adParamInputOutput || p.direction == adParamUnknown;
    bool out = !in || p.direction == adParamInputOutput;
    const Value& v = p.value;
    switch (slot.sqlType) {
      case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: {
        slot.cType = SQL_C_SBIGINT;
        slot.buffer.assign(sizeof(int64_t), 0);
        if (in && !v.isNull()) {
          int64_t i = v.toInteger();
          std::memcpy(slot.buffer.data(), &i, sizeof i);
        }
        slot.indicator = sizeof(int64_t);
        break;
      }
      case SQL_REAL: case SQL_DOUBLE: {
        slot.cType = SQL_C_DOUBLE;
        slot.buffer.assign(sizeof(double), 0);
        if (in && !v.isNull()) {
          double d = v.toDouble();
          std::memcpy(slot.buffer.data(), &d, sizeof d);
        }
        slot.indicator = sizeof(double);
        break;
      }
      case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: {
        slot.cType = SQL_C_TYPE_TIMESTAMP;
        slot.sqlType = SQL_TYPE_TIMESTAMP;
        slot.columnSize = 23;
        slot.digits = 3;
        SQL_TIMESTAMP_STRUCT ts{};
        if (in && !v.isNull()) {
          DateTime d = v.toDateTime();
          ts = {static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month), static_cast<SQLUSMALLINT>(d.day),
                static_cast<SQLUSMALLINT>(d.hour), static_cast<SQLUSMALLINT>(d.minute),
                static_cast<SQLUSMALLINT>(d.second), static_cast<SQLUINTEGER>(d.millisecond) * 1000000u};
        }
        slot.buffer.assign(sizeof ts, 0);
        std::memcpy(slot.buffer.data(), &ts, sizeof ts);
        slot.indicator = sizeof ts;
        break;
      }
      case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: {
        slot.cType = SQL_C_BINARY;
        Binary b = in && !v.isNull() ? v.toBinary() : Binary{};
        size_t capacity = std::max<size_t>(out ? (p.size > 0 ? p.size : 8000) : 1, b.size());
        slot.buffer.assign(capacity, 0);
        if (!b.empty()) std::memcpy(slot.buffer.data(), b.data(), b.size());
        slot.indicator = static_cast<SQLLEN>(b.size());
        slot.columnSize = std::max<SQLULEN>(capacity, 1);
        break;
      }
      default: {
        // Text, decimals, booleans and GUIDs travel as text.
        slot.cType = SQL_C_WCHAR;
        std::u16string text = in && !v.isNull() ? wide(slot.sqlType == SQL_BIT ? (v.toBoolean() ? "1" : "0")
                                                                                 : v.toText())
                                                : std::u16string();
        size_t capacity = out ? static_cast<size_t>(p.size > 0 ? p.size : kDefaultTextSize) : 0;
        if (slot.sqlType == SQL_NUMERIC) {
          capacity = out ? 64 : 0;
          slot.columnSize = p.precision > 0 ? p.precision : 38;
          slot.digits = p.scale;
          if (in && !v.isNull() && p.scale == 0) {
            auto dot = v.toText().find('.');
            if (dot != std::string::npos) slot.digits = static_cast<SQLSMALLINT>(v.toText().size() - dot - 1);
          }
        } else if (slot.sqlType == SQL_BIT) {
          capacity = out ? 8 : 0;
          slot.columnSize = 1;
        } else if (slot.sqlType == SQL_GUID) {
          capacity = out ? 40 : 0;
          slot.columnSize = 36;
        } else {
          slot.columnSize = std::max<SQLULEN>(std::max<SQLULEN>(p.size, text.size()), 1);
        }
        putText(slot, text, capacity);
      }
    }
    if (in && v.isNull()) slot.indicator = SQL_NULL_DATA;
    if (!in) slot.indicator = SQL_NULL_DATA;  // still null after the call: the driver may have sent a row instead
    return slot;
  }

  Value readSlot(const Slot& slot, const BoundParameter& p) {
    if (slot.indicator == SQL_NULL_DATA) return {};
    switch (slot.cType) {
      case SQL_C_SBIGINT: {
        int64_t i;
        std::memcpy(&i, slot.buffer.data(), sizeof i);
        return coerce(Value(i), p.type);
      }
      case SQL_C_DOUBLE: {
        double d;
        std::memcpy(&d, slot.buffer.data(), sizeof d);
        return coerce(Value(d), p.type);
      }
      case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, slot.buffer.data(), sizeof ts);
        return Value(DateTime{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                              static_cast<int>(ts.fraction / 1000000u)});
      }
      case SQL_C_BINARY:
        return Value(Binary(slot.buffer.begin(),
                            slot.buffer.begin() + std::min<size_t>(slot.indicator, slot.buffer.size())));
      default: {
        size_t bytes = std::min<size_t>(static_cast<size_t>(slot.indicator), slot.buffer.size() - sizeof(char16_t));
        std::u16string w(reinterpret_cast<const char16_t*>(slot.buffer.data()), bytes / sizeof(char16_t));
        return textToValue(platform::text::Utf16ToUtf8(w), p.type == adVariant || p.type == adEmpty ? adVarWChar : p.type);
      }
    }
  }

  static Value textToValue(std::string text, DataTypeEnum type) {
    try {
      switch (type) {
        case adVarWChar: case adWChar: case adLongVarWChar: case adChar: case adVarChar: case adLongVarChar:
        case adBSTR:
          return Value(std::move(text));
        case adBoolean: {
          if (text == "t" || text == "true" || text == "1") return Value(true);
          if (text == "f" || text == "false" || text == "0") return Value(false);
          return coerce(Value(text), adBoolean);
        }
        default: return coerce(Value(text), type);
      }
    } catch (const DbError&) {
      return Value(std::move(text));  // a driver's text that does not read as the column's type stays text
    }
  }

  std::string textColumn(SQLHSTMT st, SQLUSMALLINT col) {
    Value v = fetchColumn(st, col, adVarWChar);
    return v.isNull() ? std::string() : v.toText();
  }
  int64_t intColumn(SQLHSTMT st, SQLUSMALLINT col) {
    Value v = fetchColumn(st, col, adBigInt);
    return v.isNull() ? 0 : v.toInteger();
  }

  Value fetchColumn(SQLHSTMT st, SQLUSMALLINT col, DataTypeEnum type) {
    if (isBinaryType(type)) {
      Binary data;
      char chunk[8192];
      for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, chunk, sizeof chunk, &ind);
        if (rc == SQL_NO_DATA) break;
        check(rc, SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return {};
        size_t got = (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof chunk)) ? sizeof chunk : static_cast<size_t>(ind);
        data.insert(data.end(), chunk, chunk + got);
        if (rc == SQL_SUCCESS) break;
      }
      return Value(std::move(data));
    }
    std::u16string text;
    char16_t chunk[4096];
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, chunk, sizeof chunk, &ind);
      if (rc == SQL_NO_DATA) break;
      check(rc, SQL_HANDLE_STMT, st);
      if (ind == SQL_NULL_DATA) return {};
      size_t room = sizeof chunk / sizeof(char16_t) - 1;
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / 2 > room) ? room : static_cast<size_t>(ind) / 2;
      text.append(chunk, got);
      if (rc == SQL_SUCCESS) break;
    }
    return textToValue(platform::text::Utf16ToUtf8(text), type);
  }

  ExecResult run(const std::string& sql, std::vector<BoundParameter>& params, int timeoutSeconds) {
    Stmt st(this);
    SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(timeoutSeconds, 0))),
                   0);
    std::u16string w = wide(sql);
    std::vector<Slot> slots;
    slots.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      slots.push_back(prepareSlot(params[i]));
      Slot& s = slots.back();
      SQLSMALLINT io = SQL_PARAM_INPUT;
      if (params[i].direction == adParamOutput || params[i].direction == adParamReturnValue) io = SQL_PARAM_OUTPUT;
      if (params[i].direction == adParamInputOutput) io = SQL_PARAM_INPUT_OUTPUT;
      check(SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(i + 1), io, s.cType, s.sqlType, s.columnSize, s.digits,
                             s.buffer.data(), static_cast<SQLLEN>(s.buffer.size()), &s.indicator),
            SQL_HANDLE_STMT, st.h);
    }
    ExecResult out;
    // Executed directly: nothing is reused, and psqlODBC's prepare step miscounts the arguments of
    // "{? = call f(?)}".
    SQLRETURN rc = SQLExecDirectW(st.h, reinterpret_cast<SQLWCHAR*>(w.data()), static_cast<SQLINTEGER>(w.size()));
    check(rc, SQL_HANDLE_STMT, st.h);
    if (rc == SQL_NO_DATA) out.recordsAffected = 0;  // a searched update or delete that met no row
    if (rc != SQL_NO_DATA) {
      for (;;) {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(st.h, &columns), SQL_HANDLE_STMT, st.h);
        if (columns > 0) {
          out.results.push_back(fetchAll(st.h, columns));
        } else {
          SQLLEN count = -1;
          if (SQL_SUCCEEDED(SQLRowCount(st.h, &count)) && count >= 0)
            out.recordsAffected = std::max<int64_t>(out.recordsAffected, 0) + count;
        }
        rc = SQLMoreResults(st.h);
        if (rc == SQL_NO_DATA) break;
        check(rc, SQL_HANDLE_STMT, st.h);
      }
    }
    bool unfilled = false;
    for (size_t i = 0; i < params.size(); ++i) {
      if (params[i].direction == adParamInput || params[i].direction == adParamUnknown) continue;
      if (slots[i].indicator == SQL_NULL_DATA) unfilled = true;
      params[i].value = readSlot(slots[i], params[i]);
    }
    // Drivers that hand a procedure's outputs back as a row (psqlODBC for functions with OUT parameters).
    if (unfilled) {
      std::vector<BoundParameter> rest;
      for (size_t i = 0; i < params.size(); ++i) rest.push_back(params[i]);
      for (size_t i = 0; i < params.size(); ++i)
        if (slots[i].indicator != SQL_NULL_DATA) rest[i].direction = adParamInput;
      outputsFromFinalRow(out.results, rest, false);
      for (size_t i = 0; i < params.size(); ++i)
        if (slots[i].indicator == SQL_NULL_DATA) params[i].value = rest[i].value;
    }
    return out;
  }

  ResultTable fetchAll(SQLHSTMT st, SQLSMALLINT columns) {
    ResultTable table;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR name[512] = {};
      SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      check(SQLDescribeColW(st, c, name, 511, &nameLen, &sqlType, &size, &digits, &nullable), SQL_HANDLE_STMT, st);
      DataTypeEnum type = typeFromSql(sqlType);
      int64_t defined = static_cast<int64_t>(size);
      if (type == adInteger) defined = 4;
      if (type == adBigInt || type == adDouble) defined = 8;
      if (type == adSmallInt || type == adBoolean) defined = 2;
      table.columns.push_back({platform::text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(name),
                                                                std::min<SQLSMALLINT>(nameLen, 511))),
                               type, defined, nullable != SQL_NO_NULLS});
    }
    for (;;) {
      SQLRETURN rc = SQLFetch(st);
      if (rc == SQL_NO_DATA) break;
      check(rc, SQL_HANDLE_STMT, st);
      std::vector<Value> row;
      row.reserve(columns);
      for (SQLUSMALLINT c = 1; c <= columns; ++c) row.push_back(fetchColumn(st, c, table.columns[c - 1].type));
      table.rows.push_back(std::move(row));
    }
    return table;
  }

  std::vector<std::string> secrets_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool inTransaction_ = false;
  std::string dbms_;
};

}  // namespace

std::string odbcConnectionText(const ConnectionString& cs) {
  ConnectionString out;
  bool msdasql = equalsIgnoreCase(cs.value("Provider"), "MSDASQL");
  bool hasTarget = cs.has("DSN") || cs.has("Driver") || cs.has("FileDSN");
  for (const auto& [k, v] : cs.pairs()) {
    if (equalsIgnoreCase(k, "Provider") || equalsIgnoreCase(k, "OLE DB Services") ||
        equalsIgnoreCase(k, "Persist Security Info"))
      continue;
    if (equalsIgnoreCase(k, "User ID")) out.set("UID", v);
    else if (equalsIgnoreCase(k, "Password")) out.set("PWD", v);
    else if (equalsIgnoreCase(k, "Initial Catalog")) out.set("Database", v);
    else if (equalsIgnoreCase(k, "Data Source")) out.set(msdasql && !hasTarget ? "DSN" : "Server", v);
    else out.set(k, v);
  }
  // A data source of the machine's registry reaches its driver through the unixODBC driver it names; what the
  // connection string says itself comes before the data source's attributes.
  if (out.has("DSN")) {
    if (auto source = resolveDataSource(out.value("DSN"))) {
      ConnectionString resolved;
      resolved.set("DRIVER", source->unixDriver);
      for (const auto& [k, v] : source->attributes)
        if (!out.has(k)) resolved.set(k, v);
      for (const auto& [k, v] : out.pairs())
        if (!equalsIgnoreCase(k, "DSN")) resolved.set(k, v);
      return resolved.toOdbcString();
    }
  }
  return out.toOdbcString();
}

std::shared_ptr<Session> openOdbcSession(const ConnectionString& cs, int connectTimeoutSeconds) {
  return std::make_shared<OdbcSession>(cs, connectTimeoutSeconds);
}

}  // namespace platform::db
