// The class library's binary form layout: an optional 16-bit resource header (the RT_RCDATA header that
// binary .dfm files carry), the signature "TPF0" and the object stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/forms/form_object.h"

namespace platform::ui::forms {

struct BinaryWriteOptions {
  bool resource_header = true;  // precede the stream with the RT_RCDATA header named after the root class
};

// True when data starts like a binary form (resource header byte 0xFF or the signature "TPF0").
bool looks_like_binary_form(std::span<const std::uint8_t> data);

// Reads one root object. Throws FormError ("offset N: ...") on malformed input.
FormObject read_binary_form(std::span<const std::uint8_t> data);

// Writes the root object with the class library's canonical choices (smallest integer type, vaString up to
// 255 bytes and vaLString beyond). Throws FormError when a name or identifier exceeds 255 bytes.
std::vector<std::uint8_t> write_binary_form(const FormObject& root, const BinaryWriteOptions& options = {});

}  // namespace platform::ui::forms
