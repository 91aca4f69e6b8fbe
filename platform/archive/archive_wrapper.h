// The setup engine's archive wrapper over qel.lib: extract an archive's files into a folder, list its entries,
// and the default callbacks that answer the library's questions.
//
// Texts are the engine's Windows-1252 strings (passwords, entry names, error texts, list items); entry names
// use '\' between components, as the engine shows them. Archive and folder paths are host paths (UTF-8), as the
// machine layer resolves the engine's Windows paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/qel/qel_archive.h"

namespace platform::archive {

// Error texts of a failed listing.
inline constexpr std::string_view kTextArchiveNotFound = "The archive file was not found";
inline constexpr std::string_view kTextIllegalWildcardPath = "Illegal path used in a wildcard expression";
inline constexpr std::string_view kTextCannotOpenArchive =
    "The archive cannot be opened: unsupported archive or incorrect password";
inline constexpr std::string_view kTextGeneralFailure = "General failure opening archive";

using PasswordCallback = QelPasswordCallback;
using ProgressCallback = QelProgressCallback;
using QueryCallback = QelQueryCallback;
using OverwriteCallback = QelOverwriteCallback;

// Extracts the files of `fileList` (every entry when null) of `archive` below `destFolder`. `keepFolders` is
// the engine's Flag (true: entries keep their folders). `overwriteAll` feeds the default overwrite callback.
// False with `errorText` set on failure: a listing text from the table above, "#<code>" for a failed
// extraction, or an exception's message. Null callbacks take the defaults.
bool ExtractArchiveFiles(const std::string& archive, const std::string& password, const std::string& destFolder,
                         bool keepFolders, bool overwriteAll, std::string& errorText,
                         const std::vector<std::string>* fileList, ProgressCallback progress = nullptr,
                         OverwriteCallback overwrite = nullptr, QueryCallback query = nullptr,
                         PasswordCallback passwordCallback = nullptr);

// Lists `archive`: for each entry in order, its name, decimal attributes, decimal size, decimal packed size
// (0 except for the first entry of a solid block) and modification time (DateTimeToStr of ArchiveEntryDateTime)
// are appended to the lists given (null lists are skipped; given lists are cleared first).
bool ListArchiveFiles(const std::string& archive, const std::string& password, std::string& errorText,
                      std::vector<std::string>* names, std::vector<std::string>* attributes = nullptr,
                      std::vector<std::string>* sizes = nullptr, std::vector<std::string>* secondSizes = nullptr,
                      std::vector<std::string>* dates = nullptr, PasswordCallback passwordCallback = nullptr);

// Default callbacks. The password callback hands out the remembered password once, then answers 0.
int32_t ArchivePasswordCallback(char* buffer);
int32_t ArchiveProgressCallback(const char* fileName, int64_t done, int64_t total);  // answers 1
int32_t ArchiveQueryCallback(int32_t, int32_t);                                      // answers 1
// Answers 4 (overwrite) when overwrite-all is set, else 1 (keep the existing file).
int32_t ArchiveOverwriteCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t);
void SetArchivePassword(std::string_view password);
void SetArchiveOverwriteAll(bool overwriteAll);

// "#" and the decimal code.
std::string ArchiveErrorCodeText(int32_t code);
// The listing text for a library error code.
std::string_view ArchiveListErrorText(int32_t code);
// A FILETIME as a local date-time value (TDateTime), through an MS-DOS date and time (2-second steps, years
// 1980 to 2107); 0 for a time the MS-DOS form cannot hold.
double ArchiveEntryDateTime(std::uint64_t fileTime);

}  // namespace platform::archive
