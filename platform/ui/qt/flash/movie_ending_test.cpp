#include "platform/ui/qt/flash/movie_ending.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/ui/qt/flash/colour_movie.h"

namespace platform::ui::qt::flash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The codes of the main timeline's tags, or nothing when the list does not hold together.
std::optional<std::vector<int>> TagCodes(const Bytes& movie) {
  if (movie.size() < 9 || movie[0] != 'F') return std::nullopt;
  const std::uint32_t length = movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<std::uint32_t>(movie[7]) << 24;
  if (length != movie.size()) return std::nullopt;
  std::size_t pos = 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4;
  std::vector<int> codes;
  while (pos + 2 <= movie.size()) {
    const int header = movie[pos] | movie[pos + 1] << 8;
    std::size_t size = header & 0x3f, head = 2;
    if (size == 0x3f) {
      size = movie[pos + 2] | movie[pos + 3] << 8 | movie[pos + 4] << 16 | std::size_t{movie[pos + 5]} << 24;
      head = 6;
    }
    codes.push_back(header >> 6);
    pos += head + size;
    if (codes.back() == 0) return pos == movie.size() ? std::optional(codes) : std::nullopt;
  }
  return std::nullopt;
}

Bytes Compressed(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size() - 8));
  Bytes out(plain.begin(), plain.begin() + 8);
  out[0] = 'C';
  out.resize(8 + size);
  compress(out.data() + 8, &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8));
  out.resize(8 + size);
  return out;
}

// The movie with one more tag before its End tag.
Bytes WithTagFirst(Bytes movie, std::vector<std::uint8_t> tag) {
  const std::size_t first = 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4;
  movie.insert(movie.begin() + static_cast<std::ptrdiff_t>(first), tag.begin(), tag.end());
  const auto n = static_cast<std::uint32_t>(movie.size());
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return movie;
}

TEST(MovieEnding, AStopGoesIntoTheLastFrameOfMoviesThatRunSuchActions) {
  const Bytes movie = ColourMovie(200, 150, 4, {0xff0000, 0x0000ff, 0x00c000});
  const auto codes = TagCodes(movie);
  ASSERT_TRUE(codes);
  ASSERT_EQ(codes->back(), 0);
  // Background, three shapes, then frame by frame: place, show; remove, place, show; ...
  std::vector<int> stopping = *codes;
  stopping.insert(stopping.end() - 2, 12);  // DoAction before the last ShowFrame
  const Bytes as3_attributes = {static_cast<std::uint8_t>(69 << 6 | 4), 69 >> 2, 0x08, 0, 0, 0};
  const Bytes as2_attributes = {static_cast<std::uint8_t>(69 << 6 | 4), 69 >> 2, 0x00, 0, 0, 0};
  Bytes unended(movie.begin(), movie.end() - 2);  // no End tag
  Bytes overlong = movie;
  overlong[overlong.size() - 4] = 0xff;  // the last ShowFrame's header claims a long body
  overlong[overlong.size() - 3] = 0xff;
  const struct {
    const char* name;
    Bytes movie;
    std::optional<std::vector<int>> codes;
  } cases[] = {
      {"plain", movie, stopping},
      {"compressed", Compressed(movie), stopping},
      {"file attributes without ActionScript 3", WithTagFirst(movie, as2_attributes), [&] {
         auto c = stopping;
         c.insert(c.begin(), 69);
         return c;
       }()},
      {"ActionScript 3", WithTagFirst(movie, as3_attributes), std::nullopt},
      {"LZMA", [&] {
         Bytes z = movie;
         z[0] = 'Z';
         return z;
       }(), std::nullopt},
      {"no End tag", unended, std::nullopt},
      {"a tag longer than the movie", overlong, std::nullopt},
      {"no frame", ColourMovie(10, 10, 1, {}), std::nullopt},
      {"not a movie", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto stopped = StoppingAtTheLastFrame(c.movie);
    EXPECT_EQ(stopped.has_value(), c.codes.has_value()) << c.name;
    if (stopped && c.codes) {
      EXPECT_EQ(TagCodes(*stopped), c.codes) << c.name;
    }
  }
  // The action is a stop and nothing else.
  const Bytes stopped = *StoppingAtTheLastFrame(movie);
  const Bytes tail(stopped.end() - 8, stopped.end());
  EXPECT_EQ(tail, (Bytes{0x02, 0x03, 0x07, 0x00, 0x40, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace platform::ui::qt::flash
