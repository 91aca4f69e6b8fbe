// The system's text for a Win32 error code (FormatMessage of the system's message table, as SysErrorMessage
// gives it: one line, English, trailing line break removed), for the codes the emulated machine answers and the
// ones the product reports itself. Every prompt and Plinth's SysGetErrorText take their texts from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::machine {

// The system's message of `code` without its closing line break; nothing for a code the table does not hold
// (FormatMessage fails for it).
std::optional<std::string> SystemMessageText(uint32_t code);

// The text of `code` ("There is not enough space on the disk."); "Error <code>." for a code the table does not
// hold.
std::string SysErrorMessage(uint32_t code);

}  // namespace platform::machine
