#include "platform/db/db_error.h"

namespace platform::db {

DbError::DbError(ErrorInfo info) : std::runtime_error(info.description), info_(std::move(info)) {
  all.push_back(info_);
}

DbError::DbError(int32_t number, std::string source, std::string description)
    : DbError(ErrorInfo{number, std::move(source), std::move(description), {}, 0}) {}

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "********");
  }
  return text;
}

}  // namespace platform::db
