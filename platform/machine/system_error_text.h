// The system's text for a Win32 error code (FormatMessage of the system's message table, as SysErrorMessage
// gives it: one line, English, trailing line break removed), for the codes the emulated machine answers and the
// ones the product reports itself.
#pragma once

#include <cstdint>
#include <string>

namespace platform::machine {

// The text of `code` ("There is not enough space on the disk."); "Error <code>." for a code the table does not
// hold (FormatMessage would fail).
std::string SysErrorMessage(uint32_t code);

}  // namespace platform::machine
