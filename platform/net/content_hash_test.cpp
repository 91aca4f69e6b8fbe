#include "platform/net/content_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/machine/test_support.h"

namespace platform::net {
namespace {

std::string DigestOf(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.HexDigest();
}

std::string Pattern(std::size_t size, char salt) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) ^ static_cast<std::size_t>(salt));
  return bytes;
}

// The follower reads behind a writer that writes in small pieces: whole blocks while the file grows, the tail at
// the end, a kept first part that was there before it started, and again from nothing after the file was cut.
TEST(FileFollowingSha256, DigestOfTheFileAsWrittenAcrossBlocksAndACut) {
  const auto path = machine::testTempFolder() / ("follow-" + std::to_string(::getpid()));
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string kept = Pattern(300000, 'k'), first = Pattern(3500000, 'a'), second = Pattern(2600001, 'b');
  ASSERT_EQ(::write(fd, kept.data(), kept.size()), static_cast<ssize_t>(kept.size()));
  {
    FileFollowingSha256 follower(fd);
    std::int64_t end = static_cast<std::int64_t>(kept.size());
    follower.Written(end);
    auto writeAll = [&](const std::string& bytes) {
      for (std::size_t at = 0; at < bytes.size(); at += 16384) {
        const std::size_t n = std::min<std::size_t>(16384, bytes.size() - at);
        ASSERT_EQ(::write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
        end += static_cast<std::int64_t>(n);
        follower.Written(end);
      }
    };
    writeAll(first);
    // Cut to nothing while the follower may be reading, then a file of other bytes.
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    follower.Restart();
    end = 0;
    writeAll(second);
    EXPECT_EQ(follower.Finish(end), DigestOf(second));
  }
  {
    FileFollowingSha256 follower(fd);  // the kept part alone, finished at once
    EXPECT_EQ(follower.Finish(static_cast<std::int64_t>(second.size())), DigestOf(second));
  }
  {
    FileFollowingSha256 follower(fd);  // more than the file holds: it cannot be read, no digest
    EXPECT_EQ(follower.Finish(static_cast<std::int64_t>(second.size()) + 1), "");
  }
  ::close(fd);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace platform::net
