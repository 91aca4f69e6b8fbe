// The machine's clock: the host's clock moved by an offset the machine root keeps (`clock`, the offset in whole
// seconds), so every program of the machine sees the same time and a test can move it without touching the host.
// `machine clock set TIME` moves it, `machine clock reset` takes the offset away.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform::machine {

// Seconds since the epoch on the machine's clock.
std::time_t machineTime();
// The offset from the host's clock in seconds (0 when none is set).
long long machineClockOffset();
// Moves the machine's clock so that it now reads `when`; 0 or an errno value.
int setMachineTime(std::time_t when);
// Back to the host's clock.
void resetMachineClock();

// Local time texts "YYYY-MM-DDTHH:MM:SS" (the form of the task store's boundaries) and back; nullopt when the
// text is not one.
std::string formatLocalTime(std::time_t when);
std::optional<std::time_t> parseLocalTime(std::string_view text);
// The moment a local date and time stands for (mktime, daylight saving worked out); nullopt when it is none.
std::optional<std::time_t> localTimeOf(int year, int month, int day, int hour, int minute, int second = 0);

}  // namespace platform::machine
