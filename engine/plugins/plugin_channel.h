// The frames between the setup engine and its plug-in host process over a socket pair: a type byte, a 32-bit
// little-endian payload length and the payload. Engine to host: 'L' library (host path), 'W' owner window, 'V'
// variables, 'P' parameter, then 'G'; 'A' one byte answering a callback. Host to engine: 'C' callback (32-bit
// position, then the text), 'N' the first call's result (decimal), 'R' the result text, 'E' a load error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::plugins {

inline constexpr std::uint32_t kMaxFrame = 64u * 1024 * 1024 + 64;

// Whole frame or false (the peer is gone, or a frame too large).
bool SendFrame(int fd, char type, std::string_view payload);
bool ReadFrame(int fd, char& type, std::string& payload);

}  // namespace engine::plugins
