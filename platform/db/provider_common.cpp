#include "platform/db/provider_common.h"

namespace platform::db {

std::string quoteDoubleQuoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string bareName(const std::string& name) {
  if (!name.empty() && (name[0] == '@' || name[0] == ':' || name[0] == '$')) return name.substr(1);
  return name;
}

void outputsFromFinalRow(const std::vector<ResultTable>& results, std::vector<BoundParameter>& params,
                         bool returnValueDefaultsToZero) {
  const ResultTable* last = nullptr;
  for (const auto& r : results)
    if (!r.rows.empty()) last = &r;
  for (auto& p : params) {
    if (p.direction == adParamInput || p.direction == adParamUnknown) continue;
    bool found = false;
    if (last) {
      const auto& row = last->rows.back();
      std::string want = bareName(p.name);
      for (size_t c = 0; c < last->columns.size() && !found; ++c)
        if (equalsIgnoreCase(bareName(last->columns[c].name), want) ||
            (p.direction == adParamReturnValue && equalsIgnoreCase(last->columns[c].name, "RETURN_VALUE"))) {
          p.value = coerce(row[c], p.type);
          found = true;
        }
    }
    if (!found && p.direction == adParamReturnValue && returnValueDefaultsToZero) p.value = coerce(Value(0), p.type);
  }
}

void Session::executeRows(const std::string& sql, std::vector<BoundParameter>& params, const std::vector<Value>& values,
                          size_t rows, int timeoutSeconds, size_t& failed) {
  const size_t width = params.size();
  for (size_t r = 0; r < rows; ++r) {
    failed = r;
    for (size_t i = 0; i < width; ++i) params[i].value = values[r * width + i];
    execute(sql, params, timeoutSeconds);
  }
}

}  // namespace platform::db
