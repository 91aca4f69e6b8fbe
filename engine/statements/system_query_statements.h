// The registry and system-information statements: "Read Registry", "Check Registry", "Get OS or SP Level" and
// "Get System Settings". The answers are exposed for their tests; RegisterSystemQueryStatements registers the
// handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/system/platform_mode.h"

namespace engine {

class EngineContext;

// "Check Registry"'s answer for root code `root_code` (0 HKCR, 1 HKCU, 2 HKLM, 3 HKU, 4 HKCC), the key and the
// value name, read with `view` (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY) added to the read access: the value as
// text, or one of NO$KEY, NO$VALUE, UNKNOWN$TYPE, READ$ERROR.
std::string RegistryAnswer(std::string_view root_code, std::string_view key, std::string_view value_name,
                           std::uint32_t view);
// "Read Registry" blanks the tokens.
std::string BlankRegistryToken(std::string answer);

// "Get OS or SP Level": the release name (NT4 ... ME, UNKNOWN) or the service pack number.
std::string OsLevelAnswer(bool name_release);
// "Get System Settings" for one code; empty text for a code outside 0 to 89.
std::string SystemSettingAnswer(EngineContext& context, int code);

// The guest probes: the machine runs inside VMware or Virtual PC. They ask the machine profile's hypervisor
// and execute no privileged or invalid instruction on the host.
bool IsRunningInVMware();
bool IsRunningInVirtualPC();

}  // namespace engine
