#include "platform/db/db_error.h"

namespace platform::db {

int32_t visibleErrorNumber(int32_t hresult) {
  uint32_t u = static_cast<uint32_t>(hresult);
  return (u & 0xFFFF0000u) == 0x800A0000u ? static_cast<int32_t>(u & 0xFFFFu) : hresult;
}

DbError::DbError(ErrorInfo info)
    : platform::com::ComError(visibleErrorNumber(info.number), info.source, info.description), info_(std::move(info)) {
  all.push_back(info_);
}

DbError::DbError(int32_t hresult, std::string source, std::string description)
    : DbError(ErrorInfo{hresult, std::move(source), std::move(description), {}, 0}) {}

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "********");
  }
  return text;
}

}  // namespace platform::db
