#include "platform/machine/system_language.h"

#include <optional>
#include <utility>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {

std::string verLanguageName(uint16_t langId) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {0x0000, "Language Neutral"},           {0x0401, "Arabic (Saudi Arabia)"},
      {0x0404, "Chinese (Traditional)"},      {0x0405, "Czech"},
      {0x0406, "Danish"},                     {0x0407, "German (Germany)"},
      {0x0408, "Greek"},                      {0x0409, "English (United States)"},
      {0x040A, "Spanish (Traditional Sort)"}, {0x040B, "Finnish"},
      {0x040C, "French (France)"},            {0x040D, "Hebrew"},
      {0x040E, "Hungarian"},                  {0x0410, "Italian (Italy)"},
      {0x0411, "Japanese"},                   {0x0412, "Korean"},
      {0x0413, "Dutch (Netherlands)"},        {0x0414, "Norwegian (Bokm\xE5l)"},
      {0x0415, "Polish"},                     {0x0416, "Portuguese (Brazil)"},
      {0x0419, "Russian"},                    {0x041D, "Swedish"},
      {0x041F, "Turkish"},                    {0x0804, "Chinese (Simplified)"},
      {0x0807, "German (Switzerland)"},       {0x0809, "English (United Kingdom)"},
      {0x080C, "French (Belgium)"},           {0x0816, "Portuguese (Portugal)"},
      {0x0C07, "German (Austria)"},           {0x0C09, "English (Australia)"},
      {0x0C0A, "Spanish (Spain)"},            {0x0C0C, "French (Canada)"},
      {0x1009, "English (Canada)"},
  };
  for (const auto& [id, name] : kNames)
    if (id == langId) return name;
  return "Unknown language";
}

void querySystemLanguage(std::string& languageName, int& langId) {
  std::string system;
  SHGetFolderPath(kCsidlSystem, &system);
  auto host = resolveWindowsPath(system + "\\winver.exe");
  auto info = host ? readFileVersionInfo(*host) : std::nullopt;
  if (!info || info->translations.empty()) return;
  langId = static_cast<int>(info->translations.front() & 0xFFFF);
  languageName = verLanguageName(static_cast<uint16_t>(langId));
}

}  // namespace platform::machine
