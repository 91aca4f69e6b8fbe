// Helpers the native engine's actions, its replay and its front share: files that another process holds
// (moved aside, replaced at the next restart), registration at the next logon, the installation source in
// maintenance, the codecs of service dependency lists and NAME=VALUE blocks, the file version comparison behind
// the overwrite rule, and shortcut files. Paths and texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

// True when the file is still in use. A file that opens for reading and writing without sharing is made normal
// and deleted; one that does not (or does not go away) is renamed to F.n (first free n from 0) when `moveAside`,
// the renamed copy is deleted at the next restart and `movedAside` is set.
bool DeleteOrMoveAside(std::string_view fileName, bool moveAside, bool& movedAside);
// The folder for replacement files: the engine cache (all users when ALLUSERS is TRUE) + revision code + "\",
// created with every missing level.
std::string GetNativeMoveFolder();
// Creates an empty "move.<n>" in that folder (first n whose file does not exist) and returns its path.
std::string NewMoveAsideFile();
// Replaces `target` by `source` at the next restart; an empty target deletes the source then. On the 9x family
// the line goes to [Rename] of wininit.ini in the Windows folder (key NUL for a deletion).
void ScheduleMoveOnReboot(std::string_view source, std::string_view target);
// Registers the file at the next logon (RunOnce of HKLM with ALLUSERS TRUE, else HKCU, in the engine's registry
// view): "<tool> "<file>" /s", or ""<file>" /regserver" for an .exe. Errors are swallowed.
void ScheduleSelfRegistration(std::string_view registerTool, std::string_view fileName);
// The installation source can be reached; in maintenance asks for the original sources. False (LASTERROR set)
// when the user gives up.
bool AcquireNativeSource();

// Service dependency texts: names separated by "[~]" ("$NULL$" stands for "~"); "+name" is a load-order group.
void SplitServiceDependencies(std::string_view text, std::vector<std::string>& services,
                              std::vector<std::string>& groups);
// The double-NUL-terminated list the service control manager takes: services, then "+group" entries.
std::string BuildServiceDependencies(std::string_view text);
// NAME=VALUE lines ("$NEWLINE$" counts as a line break); a repeated name repeats the first value.
void SplitNameValueLines(std::string_view text, std::vector<std::string>& names, std::vector<std::string>& values);

// Source newer than target: by the four-part file versions when both carry one, else by modification time
// (never when only the target has a version). The versions ("<no version information>") and dates as texts.
bool CompareFileVersions(std::string_view source, std::string_view target, std::string& sourceVersion,
                         std::string& targetVersion, std::string& sourceDate, std::string& targetDate);
// The file's modification time as short date and long time; "<unknown date>" when it cannot be read.
std::string GetFileDateText(std::string_view fileName);

// Writes a shortcut file; false with the reason in errorText.
bool CreateShellLink(std::string_view target, std::string_view workingFolder, std::string_view linkFile,
                     std::string_view arguments, std::string_view description, std::string_view iconFile,
                     uint32_t showCommand, int32_t iconIndex, std::string& errorText);

}  // namespace actions
