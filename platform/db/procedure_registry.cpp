#include "platform/db/procedure_registry.h"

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
  procedures_[normaliseName(procedure.name)] = std::move(procedure);
}

bool ProcedureRegistry::remove(std::string_view name) {
  std::unique_lock lock(mutex_);
  return procedures_.erase(normaliseName(name)) > 0;
}

std::optional<Procedure> ProcedureRegistry::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = procedures_.find(normaliseName(name));
  if (it == procedures_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ProcedureRegistry::names() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, p] : procedures_) out.push_back(p.name);
  return out;
}

ProcedureRegistry& ProcedureRegistry::shared() {
  static ProcedureRegistry registry;
  return registry;
}

}  // namespace platform::db
