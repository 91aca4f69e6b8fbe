#include "platform/net/content_hash.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace platform::net {

struct Sha256::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { Reset(); }
Sha256::~Sha256() = default;

void Sha256::Reset() {
  state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) == 1;
}

void Sha256::Update(const void* data, std::size_t size) {
  if (state_->ok && size > 0) state_->ok = EVP_DigestUpdate(state_->ctx.get(), data, size) == 1;
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->ctx.get(), digest, &length) != 1) return {};
  state_->ok = false;  // finished: a digest is given once
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

namespace {
constexpr std::int64_t kFollowBlock = 1 << 20;
}

FileFollowingSha256::FileFollowingSha256(int fd) : fd_(fd), thread_([this] { Run(); }) {}

FileFollowingSha256::~FileFollowingSha256() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FileFollowingSha256::Written(std::int64_t end) {
  std::unique_lock lock(mutex_);
  const bool block = end - done_ >= kFollowBlock && written_ - done_ < kFollowBlock;  // a whole block is ready now
  written_ = end;
  lock.unlock();
  if (block) wake_.notify_one();
}

void FileFollowingSha256::Restart() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    written_ = done_ = 0;
    failed_ = false;
  }
  wake_.notify_one();
}

std::string FileFollowingSha256::Finish(std::int64_t end) {
  std::unique_lock lock(mutex_);
  written_ = end;
  finishing_ = true;
  wake_.notify_one();
  progress_.wait(lock, [&] { return failed_ || done_ >= end; });
  return failed_ ? std::string() : hash_.HexDigest();
}

void FileFollowingSha256::Run() {
  std::vector<char> buffer(static_cast<std::size_t>(kFollowBlock));
  std::unique_lock lock(mutex_);
  unsigned seen = generation_;
  while (true) {
    wake_.wait(lock, [&] {
      return stop_ || seen != generation_ ||
             (!failed_ && (done_ + kFollowBlock <= written_ || (finishing_ && done_ < written_)));
    });
    if (stop_) return;
    if (seen != generation_) {  // the file was cut: what was read of it no longer counts
      seen = generation_;
      lock.unlock();
      hash_.Reset();
      lock.lock();
      continue;
    }
    const std::int64_t at = done_;
    const auto want = static_cast<std::size_t>(std::min(written_ - at, kFollowBlock));
    lock.unlock();
    const ssize_t n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(at));
    if (n > 0) hash_.Update(buffer.data(), static_cast<std::size_t>(n));
    lock.lock();
    if (seen != generation_) continue;  // cut meanwhile: the digest starts again at the next turn
    if (n <= 0) failed_ = true;
    else done_ += n;
    progress_.notify_all();
  }
}

std::optional<std::string> Sha256OfFile(const std::filesystem::path& host) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 hash;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) hash.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  std::string digest = hash.HexDigest();
  if (digest.empty()) return std::nullopt;
  return digest;
}

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace platform::net
