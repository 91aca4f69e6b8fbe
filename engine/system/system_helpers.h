// Operating-system helpers of the engine: privileges and processes, the taskbar state, source references,
// architecture queries, identifiers, library registration, image bitness and small system queries. Failures
// are results (false, empty text, 0 or -1), never exceptions, unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {
class TaskbarList;
}

namespace engine {

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
std::uint32_t GetTickCount();

// Privileges and processes.
bool EnablePrivilege(std::string_view name, bool enable);
// Ends another process (ExitCode is what it would report); false when it cannot be reached or this process's
// token may not open it (nothing ends then).
bool ExitRemoteProcess(std::int64_t process_id, std::uint32_t exit_code);
// Whether a process of this machine (this one included) whose program file name is `exe_name` (ASCII case
// ignored) runs.
bool IsProcessRunning(std::string_view exe_name);
// The id of the first such process, 0 when none.
std::int64_t GetProcessIdByName(std::string_view exe_name);
// The id of the first such process that works on this machine root (its QEL_MACHINE_ROOT names it), 0 when
// none: processes of the host and of other machines are never reached; this process only with `include_self`.
std::int64_t GetMachineProcessIdByName(std::string_view exe_name, bool include_self = false);
// The state of a service on `machine` (empty: this one) as the service manager numbers it (1 stopped, 2 start
// pending, 3 stop pending, 4 running, 5 continue pending, 6 pause pending, 7 paused); -1 when the manager, the
// service or the query fails.
int GetServiceState(std::string_view machine, std::string_view service);

// Taskbar overlay and progress state of the wizard window (the window the source names; the engine context
// names its WizardWindowHandle while it exists). Both reach the taskbar list only on Windows 7 or later.
void SetTaskbarWindowSource(std::function<std::intptr_t()> source);
std::intptr_t TaskbarWindow();
// The process's taskbar list (platform/ui), or null before Windows 7.
platform::ui::TaskbarList* InitTaskbarList();
enum class TaskbarProgressState { Normal, Indeterminate, Error, Paused };
void SetTaskbarOverlay(bool show, bool restore);
bool TaskbarOverlayShown();
// Brackets modal boxes: PROGRESSMODE becomes "PAUSE" (or "ERROR") while one is up and is restored after it.
void SetTaskbarProgressState(bool modal, bool error, bool restore);
TaskbarProgressState CurrentTaskbarProgressState();
// The last Modal given without Restore (a modal taskbar state is in force).
bool TaskbarModalInForce();
// Forgets the remembered taskbar values (start of a run).
void ResetTaskbarState();

// "<script path>*<0-based line>": the script's file name without folder and extension, and the line number.
std::string GetSourceFileName(std::string_view source_reference);
int GetSourceLineNumber(std::string_view source_reference);

// System and architecture.
std::string GetSystemWow64Folder();
bool IsServerOS();
std::string GetNativeArchitecture();  // "X86", "AMD64", "IA64"
bool IsWow64();
bool IsCompositionEnabled();
// The machine profile is an NT system of version 6.1 or later.
bool IsWindows7OrLater();
// Major version below 6; major above 5, or 5 with a minor version other than 0 (XP, Server 2003).
bool IsPreVistaWindows();
bool IsWindowsXPOrLater();
// NT 5 or later, or Windows Me (4.90) and later of the 9x line.
bool IsWin2000OrMeOrLater();

// Text and identifiers.
void SplitAtSeparator(std::string_view text, std::string& head, std::string& tail, std::string_view separator);
std::string NewGuidString();       // "{8-4-4-4-12}" upper-case hexadecimal
std::string NewGuidStringUpper();
bool IsValidFileName(std::string_view name);
// The Windows Installer compressed form of a registry-form GUID.
std::string PackGuid(std::string_view guid);

// Registration ("Register Library"): by extension, .TLB type library, .EXE server, else a library server.
bool RegisterLibrary(std::string_view file_name, bool reg);
bool RegisterExeServer(std::string_view file_name, bool reg);  // throws EngineError when it cannot start
bool RegisterDllServer(std::string_view file_name, bool reg);
bool RegisterTypeLibrary(std::string_view file_name, bool reg);  // throws EngineError when it cannot load
// The PE image's machine is not i386.
bool Is64BitImage(std::string_view file_name);

// System queries.
std::string GetEnvironmentText();  // NAME=VALUE entries joined with "$NEWLINE$"
std::string GetIEVersion();
// 0 memory load in percent; 1..6 total / available physical, page file, virtual in MB; -1 for other indexes.
std::int64_t GetMemoryFigure(int index);

}  // namespace engine
