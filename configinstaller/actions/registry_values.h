// modRegistry: the string values of an application's key "SOFTWARE\<application>" under HKEY_LOCAL_MACHINE
// (the registry contract), through the shared Registry class; and modCeasarEncryption, the scrambling of the
// stored SQL Server connection string.
#pragma once

#include <string>
#include <string_view>

namespace configinstaller {

namespace modRegistry {
// The program's executable file name without its extension.
std::string ApplicationName();
// The value's data; "" when the key or the value does not exist. An empty application names the program's key.
std::string GetApplicationRegKey(std::string_view sValueName, std::string_view sApplication);
// Writes the value as REG_SZ, creating the key first when it does not exist.
void SetApplicationRegKey(std::string_view sValueName, std::string_view sData, std::string_view sApplication);
}  // namespace modRegistry

namespace modCeasarEncryption {
// The scrambled form (every character rotated into codes 1 to 128).
std::string EncryptionFunction(std::string_view text);
// The plain form; "" for an empty text or one of blanks only; never trimmed.
std::string DecryptionFunction(std::string_view text);
}  // namespace modCeasarEncryption

}  // namespace configinstaller
