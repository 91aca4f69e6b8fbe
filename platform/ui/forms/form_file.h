// Form files on disk: either layout, told apart by their first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_object.h"
#include "platform/ui/forms/text_form.h"

namespace platform::ui::forms {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);  // throws std::runtime_error

// Reads a form file in the binary or the text layout. Errors name the file.
FormObject read_form_file(const std::filesystem::path& path);
// Same, from bytes already in memory.
FormObject read_form_bytes(const std::vector<std::uint8_t>& bytes);

// Writes bytes to path through a temporary file in the same folder, so a failure leaves nothing behind.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace platform::ui::forms
