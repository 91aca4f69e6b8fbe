#include "platform/ui/qt/flash/movie_ending.h"

#include <zlib.h>

#include <cstddef>

namespace platform::ui::qt::flash {

namespace {

constexpr int kShowFrame = 1;
constexpr int kDoAction = 12;
constexpr int kFileAttributes = 69;
constexpr std::uint8_t kActionScript3 = 0x08;

std::optional<std::vector<std::uint8_t>> Inflate(const std::uint8_t* data, std::size_t size, std::size_t expected) {
  // The header's length counts the whole file; a damaged one must not make us reserve gigabytes.
  if (expected > (std::size_t{64} << 20)) return std::nullopt;
  std::vector<std::uint8_t> out(expected);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> StoppingAtTheLastFrame(const std::vector<std::uint8_t>& movie) {
  if (movie.size() < 8) return std::nullopt;
  const std::uint32_t length = movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<std::uint32_t>(movie[7]) << 24;
  std::vector<std::uint8_t> body;  // everything after the eight header bytes
  if (movie[0] == 'F' && movie[1] == 'W' && movie[2] == 'S') {
    body.assign(movie.begin() + 8, movie.end());
  } else if (movie[0] == 'C' && movie[1] == 'W' && movie[2] == 'S') {
    if (length < 8) return std::nullopt;
    auto inflated = Inflate(movie.data() + 8, movie.size() - 8, length - 8);
    if (!inflated) return std::nullopt;
    body = std::move(*inflated);
  } else {
    return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  // The frame rectangle (5 bits of bit count, four values), then the frame rate and count.
  const std::size_t rect = (5 + 4 * (body[0] >> 3) + 7) / 8;
  std::size_t pos = rect + 4;
  std::optional<std::size_t> last_show_frame;
  while (true) {
    if (pos + 2 > body.size()) return std::nullopt;  // the tag list ends without its End tag
    const int header = body[pos] | body[pos + 1] << 8;
    const int code = header >> 6;
    std::size_t size = header & 0x3f;
    std::size_t head = 2;
    if (size == 0x3f) {
      if (pos + 6 > body.size()) return std::nullopt;
      size = body[pos + 2] | body[pos + 3] << 8 | body[pos + 4] << 16 | static_cast<std::size_t>(body[pos + 5]) << 24;
      head = 6;
    }
    if (size > body.size() - pos - head) return std::nullopt;
    if (code == 0) break;
    if (code == kFileAttributes && size >= 1 && (body[pos + head] & kActionScript3)) return std::nullopt;
    if (code == kShowFrame) last_show_frame = pos;
    pos += head + size;
  }
  if (!last_show_frame) return std::nullopt;
  // DoAction { ActionStop, end of actions } just before the last ShowFrame: its actions run as that frame shows.
  const std::uint8_t stop[] = {static_cast<std::uint8_t>((kDoAction << 6 | 2) & 0xff),
                               static_cast<std::uint8_t>((kDoAction << 6 | 2) >> 8), 0x07, 0x00};
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(*last_show_frame), std::begin(stop), std::end(stop));
  std::vector<std::uint8_t> out = {'F', 'W', 'S', movie[3], 0, 0, 0, 0};
  out.insert(out.end(), body.begin(), body.end());
  const auto total = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  return out;
}

}  // namespace platform::ui::qt::flash
