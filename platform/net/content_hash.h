// SHA-256 of a file's contents or of a stream of blocks, as lower-case hexadecimal (OpenSSL).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// A digest fed block by block (a download hashes its data as it arrives, instead of reading the file again).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  // Starts again from no data.
  void Reset();
  void Update(const void* data, std::size_t size);
  // The digest of everything fed since the start (or the last Reset); empty when the library failed.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Nothing when the file cannot be read.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& host);
// A text of 64 hexadecimal digits (either case).
bool IsSha256Hex(std::string_view text);

}  // namespace platform::net
