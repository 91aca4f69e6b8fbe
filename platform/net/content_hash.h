// SHA-256 of a file's contents or of a stream of blocks, as lower-case hexadecimal (OpenSSL).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

// The SHA-256 of a file while it is being written, worked out on a thread of its own that reads behind the writer
// (from the page cache, in blocks of 1 MiB): the writer only says how far the file is written, so the digest
// costs the writing thread nothing and is the file's as stored, from its first byte (a resumed file's kept part
// included).
class FileFollowingSha256 {
 public:
  explicit FileFollowingSha256(int fd);  // a descriptor open for reading, not owned; kept open until Finish
  ~FileFollowingSha256();                // stops the thread
  FileFollowingSha256(const FileFollowingSha256&) = delete;
  FileFollowingSha256& operator=(const FileFollowingSha256&) = delete;
  void Written(std::int64_t end);  // [0, end) of the file is written
  void Restart();                  // the file was cut to nothing: the digest starts again from its first byte
  // Waits until [0, end) is read and gives its digest; empty when the file could not be read.
  std::string Finish(std::int64_t end);

 private:
  void Run();
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_, progress_;
  std::int64_t written_ = 0, done_ = 0;
  unsigned generation_ = 0;
  bool finishing_ = false, failed_ = false, stop_ = false;
  Sha256 hash_;  // only the thread feeds it; read once the thread has caught up
  std::thread thread_;
};

// Nothing when the file cannot be read.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& host);
// A text of 64 hexadecimal digits (either case).
bool IsSha256Hex(std::string_view text);

}  // namespace platform::net
