// Stored procedures for the SQLite provider, which has none of its own.
//
// A procedure is an ordered list of statements with named parameters (":Name", "@Name" or "$Name" in the SQL,
// matched to the procedure's parameters without regard to letter case). Calling it runs the statements in one
// savepoint: any failure rolls back to the savepoint, so a failed call leaves nothing behind. Every statement
// that returns rows gives a result set (unless marked otherwise); the last row returned by any statement gives
// the output, input-output and return-value parameters their values, by column name. A return-value parameter
// reads the column named like it or "RETURN_VALUE", and is 0 when the final row has neither.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ado_types.h"
#include "platform/db/value.h"

namespace platform::db {

struct ProcedureParameter {
  std::string name;  // without the '@'
  DataTypeEnum type = adVariant;
  ParameterDirectionEnum direction = adParamInput;
  int64_t size = 0;
  Value defaultValue;  // used when the caller passes no value
};

struct ProcedureStatement {
  std::string sql;
  bool resultSet = true;  // false: its rows feed the output values only
};

struct Procedure {
  std::string name;
  std::vector<ProcedureParameter> parameters;
  std::vector<ProcedureStatement> statements;
};

class ProcedureRegistry {
 public:
  // Adds or replaces a procedure. Names are case-insensitive; "dbo." and square brackets are ignored.
  void define(Procedure procedure);
  bool remove(std::string_view name);
  // The procedure as defined when asked; a later define replaces it for later callers only.
  std::shared_ptr<const Procedure> find(std::string_view name) const;
  std::vector<std::string> names() const;

  // The registry every SQLite connection of the process uses; the catalog layer fills it.
  static ProcedureRegistry& shared();

  static std::string normaliseName(std::string_view name);

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const Procedure>> procedures_;
};

class Connection;

// Keeps the procedure in the SQLite database the connection works in (tables qel_procedure_parameters and
// qel_procedure_statements, replacing one of the same name), where every connection of any process finds it:
// "db.dbo.name" calls it from another database of the folder. The registry's procedures come first.
void storeProcedure(Connection& cn, const Procedure& procedure);

}  // namespace platform::db
