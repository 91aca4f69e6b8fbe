// The system's language: the first translation of the version resource of "winver.exe" in the system
// folder, and the names Windows gives language ids (VerLanguageName).
#pragma once

#include <cstdint>
#include <string>

namespace platform::machine {

// The platform's name of a language id, e.g. "English (United States)"; "Language Neutral" for 0.
std::string verLanguageName(uint16_t langId);
// The language id and name of winver.exe's first translation; both left unchanged when it has none.
void querySystemLanguage(std::string& languageName, int& langId);

}  // namespace platform::machine
