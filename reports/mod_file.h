// modFile: the text-file appender of Tessaly_Reports and the error log written with it.
#pragma once

#include <cstdint>
#include <string_view>

namespace reports::modFile {

// Appends sText and CR LF to the file (a Windows path of the machine, or a host path), creating it when
// missing. The line is written in Windows-1252 with one write on a descriptor opened for appending, so lines of
// concurrent writers never mix. A failure raises the run-time file error (76 path not found, 70 permission
// denied, 75 other) with the source "*modFile.AppendTextFile Line #: <step>" (unless it begins with "*") and
// CR LF "File Name: " path CR LF "Text: " text appended to the description.
void AppendTextFile(std::string_view sFileName, std::string_view sText);

// One line: sSource, "[", the local date and time in the general form, "]: ", sMessage.
void QuickLog(std::string_view sFileName, std::string_view sSource, std::string_view sMessage);

// QuickLog with the source "Error <number> at <source>" and the description as message.
void LogError(std::string_view sFileName, int32_t lNumber, std::string_view sSource, std::string_view sDescription);

}  // namespace reports::modFile
