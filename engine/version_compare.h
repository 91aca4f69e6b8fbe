// Dotted version numbers as the engine compares them ("1.10" > "1.9").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Takes the first part of `version`: empty text gives 0; with a ".", the text before it as an integer (a part
// that is not a whole number, also an empty one, throws EConvertError) and the text up to the "." is removed;
// without one, the whole text as an integer (0 when it is not one) and the text becomes empty.
std::int32_t TakeVersionPart(std::string& version);
// Four parts of each (missing parts 0), compared from the first: true when a is greater at the first difference.
bool IsVersionGreater(std::string_view a, std::string_view b);

}  // namespace engine
