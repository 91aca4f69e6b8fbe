// SHA-256 of a file's contents, as lower-case hexadecimal (OpenSSL).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// Nothing when the file cannot be read.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& host);
// A text of 64 hexadecimal digits (either case).
bool IsSha256Hex(std::string_view text);

}  // namespace platform::net
