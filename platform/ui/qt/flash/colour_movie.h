// A small uncompressed movie for tests and samples: one frame per colour, each filling the stage with a square of
// that colour on a white background, at a given frame rate. Written from the movie file format's tags
// (SetBackgroundColor, DefineShape, PlaceObject2, RemoveObject2, ShowFrame, End).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui::qt::flash {

// `colours` are 0xRRGGBB. The square of a frame covers the stage less a margin of a tenth of its size.
inline std::vector<std::uint8_t> ColourMovie(int width, int height, int frames_per_second,
                                             const std::vector<std::uint32_t>& colours, int version = 6) {
  struct Bits {
    std::vector<std::uint8_t> bytes;
    int used = 8;  // bits used of the last byte
    void put(std::uint32_t value, int count) {
      for (int i = count - 1; i >= 0; --i) {
        if (used == 8) {
          bytes.push_back(0);
          used = 0;
        }
        bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - used));
        ++used;
      }
    }
    void putSigned(std::int32_t value, int count) { put(static_cast<std::uint32_t>(value) & ((1u << count) - 1), count); }
  };
  auto u8 = [](std::vector<std::uint8_t>& out, int v) { out.push_back(static_cast<std::uint8_t>(v)); };
  auto u16 = [](std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
  };
  auto rect = [](std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax) {
    Bits b;
    b.put(16, 5);
    for (std::int32_t v : {xmin, xmax, ymin, ymax}) b.putSigned(v, 16);
    return b.bytes;
  };
  auto tag = [&](std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body) {
    if (body.size() < 63) {
      u16(out, code << 6 | static_cast<int>(body.size()));
    } else {
      u16(out, code << 6 | 0x3f);
      const auto n = static_cast<std::uint32_t>(body.size());
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), body.begin(), body.end());
  };
  const std::int32_t w = width * 20, h = height * 20;  // twips
  const std::int32_t mx = w / 10, my = h / 10;

  std::vector<std::uint8_t> tags;
  tag(tags, 9, {0xff, 0xff, 0xff});  // SetBackgroundColor: white
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::vector<std::uint8_t> shape;
    u16(shape, static_cast<int>(i + 1));  // character id
    const auto bounds = rect(mx, w - mx, my, h - my);
    shape.insert(shape.end(), bounds.begin(), bounds.end());
    u8(shape, 1);  // one fill style: solid
    u8(shape, 0x00);
    u8(shape, static_cast<int>(colours[i] >> 16 & 0xff));
    u8(shape, static_cast<int>(colours[i] >> 8 & 0xff));
    u8(shape, static_cast<int>(colours[i] & 0xff));
    u8(shape, 0);     // no line styles
    u8(shape, 0x10);  // one fill bit, no line bits
    Bits b;
    // Style change: move to the square's corner, fill style 1 on the right of the edges (clockwise path).
    b.put(0, 1);
    b.put(0b00101, 5);  // new styles 0, line style 0, fill style 1 yes, fill style 0 no, move to yes
    b.put(17, 5);
    b.putSigned(mx, 17);
    b.putSigned(my, 17);
    b.put(1, 1);  // fill style 1 = the first style
    // Four straight edges, horizontal or vertical: right, down, left, up.
    const std::int32_t dx = w - 2 * mx, dy = h - 2 * my;
    const struct {
      bool vertical;
      std::int32_t delta;
    } edges[] = {{false, dx}, {true, dy}, {false, -dx}, {true, -dy}};
    for (const auto& e : edges) {
      b.put(1, 1);     // edge
      b.put(1, 1);     // straight
      b.put(15, 4);    // 17 bits a delta
      b.put(0, 1);     // not a general line
      b.put(e.vertical ? 1 : 0, 1);
      b.putSigned(e.delta, 17);
    }
    b.put(0, 6);  // end of shape
    shape.insert(shape.end(), b.bytes.begin(), b.bytes.end());
    tag(tags, 2, shape);  // DefineShape
  }
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (i > 0) {
      std::vector<std::uint8_t> remove;
      u16(remove, 1);  // depth
      tag(tags, 28, remove);  // RemoveObject2
    }
    std::vector<std::uint8_t> place;
    u8(place, 0x02);  // has character
    u16(place, 1);    // depth
    u16(place, static_cast<int>(i + 1));
    tag(tags, 26, place);  // PlaceObject2
    tag(tags, 1, {});      // ShowFrame
  }
  tag(tags, 0, {});  // End

  std::vector<std::uint8_t> movie = {'F', 'W', 'S', static_cast<std::uint8_t>(version), 0, 0, 0, 0};
  const auto stage = rect(0, w, 0, h);
  movie.insert(movie.end(), stage.begin(), stage.end());
  u16(movie, frames_per_second << 8);  // 8.8 fixed point
  u16(movie, static_cast<int>(colours.size()));
  movie.insert(movie.end(), tags.begin(), tags.end());
  const auto length = static_cast<std::uint32_t>(movie.size());
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return movie;
}

}  // namespace platform::ui::qt::flash
