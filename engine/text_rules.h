// Text replacement as the engine applies it to script texts.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Every occurrence of `from` replaced by `to`, scanning left to right; replaced text is not searched.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same with occurrences found ignoring case (Windows-1252 rule).
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace engine
