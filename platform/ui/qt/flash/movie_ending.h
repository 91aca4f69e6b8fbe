// A movie's main timeline made to stop at its last frame, for a player whose movies otherwise start again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::ui::qt::flash {

// The movie with a stop action added to its main timeline's last frame, written uncompressed. Movies this cannot
// be done to give nothing: LZMA-compressed ones, ActionScript 3 movies (they do not run such actions), no movie
// at all or a damaged tag list.
std::optional<std::vector<std::uint8_t>> StoppingAtTheLastFrame(const std::vector<std::uint8_t>& movie);

}  // namespace platform::ui::qt::flash
