#include "platform/db/procedure_registry.h"

#include "platform/db/connection.h"

#include <cctype>
#include <mutex>

namespace platform::db {

std::string ProcedureRegistry::normaliseName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '[' && c != ']') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.rfind("dbo.", 0) == 0) out.erase(0, 4);
  return out;
}

void ProcedureRegistry::define(Procedure procedure) {
  std::unique_lock lock(mutex_);
  std::string key = normaliseName(procedure.name);
  procedures_[std::move(key)] = std::make_shared<const Procedure>(std::move(procedure));
}

bool ProcedureRegistry::remove(std::string_view name) {
  std::unique_lock lock(mutex_);
  return procedures_.erase(normaliseName(name)) > 0;
}

std::shared_ptr<const Procedure> ProcedureRegistry::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = procedures_.find(normaliseName(name));
  if (it == procedures_.end()) return nullptr;
  return it->second;
}

std::vector<std::string> ProcedureRegistry::names() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, p] : procedures_) out.push_back(p->name);
  return out;
}

ProcedureRegistry& ProcedureRegistry::shared() {
  static ProcedureRegistry registry;
  return registry;
}

void storeProcedure(Connection& cn, const Procedure& procedure) {
  cn.Execute("create table if not exists qel_procedure_parameters (procedure text not null collate nocase, "
             "ordinal int not null, name text not null, type int not null, direction int not null, size int not null, "
             "default_value, primary key (procedure, ordinal)); "
             "create table if not exists qel_procedure_statements (procedure text not null collate nocase, "
             "ordinal int not null, sql text not null, result_set int not null, primary key (procedure, ordinal))");
  const bool own = !cn.Enlisted();
  if (own) cn.BeginTrans();
  try {
    auto run = [&](const char* sql, std::vector<Value> values) {
      auto shared = std::shared_ptr<Connection>(&cn, [](Connection*) {});
      Command cmd(shared, sql);
      for (auto& v : values) cmd.GetParameters().Append(cmd.CreateParameter("", adVariant, adParamInput, 0, std::move(v)));
      cmd.Execute(nullptr, adExecuteNoRecords);
    };
    run("delete from qel_procedure_parameters where procedure = ?", {Value(procedure.name)});
    run("delete from qel_procedure_statements where procedure = ?", {Value(procedure.name)});
    int64_t i = 0;
    for (const auto& p : procedure.parameters)
      run("insert into qel_procedure_parameters values (?, ?, ?, ?, ?, ?, ?)",
          {Value(procedure.name), Value(i++), Value(p.name), Value(int64_t{p.type}), Value(int64_t{p.direction}),
           Value(p.size), p.defaultValue});
    i = 0;
    for (const auto& st : procedure.statements)
      run("insert into qel_procedure_statements values (?, ?, ?, ?)",
          {Value(procedure.name), Value(i++), Value(st.sql), Value(int64_t{st.resultSet ? 1 : 0})});
    if (own) cn.CommitTrans();
  } catch (...) {
    if (own) cn.RollbackTrans();
    throw;
  }
}

}  // namespace platform::db
