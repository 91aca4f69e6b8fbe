#include "engine/version_compare.h"

#include "engine/engine_errors.h"
#include "platform/text/number_text.h"

namespace engine {

std::int32_t TakeVersionPart(std::string& version) {
  if (version.empty()) return 0;
  const auto dot = version.find('.');
  if (dot == std::string::npos) {
    const auto value = platform::text::TryStrToInt(version);
    version.clear();
    return value.value_or(0);
  }
  const std::string part = version.substr(0, dot);
  version.erase(0, dot + 1);
  const auto value = platform::text::TryStrToInt(part);
  if (!value) throw EConvertError("'" + part + "' is not a valid integer value");
  return *value;
}

bool IsVersionGreater(std::string_view a, std::string_view b) {
  std::string left(a), right(b);
  for (int i = 0; i < 4; ++i) {
    const std::int32_t l = TakeVersionPart(left);
    const std::int32_t r = TakeVersionPart(right);
    if (l != r) return l > r;
  }
  return false;
}

}  // namespace engine
