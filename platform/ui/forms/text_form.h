// The class library's text form layout ("object Name: TClass ... end"), read and written.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/forms/form_object.h"

namespace platform::ui::forms {

// Parses one root object. Throws FormError ("line L, column C: ...") on malformed text.
FormObject parse_text_form(std::string_view text);

// Writes the root object in the layout of the class library's text writer (two blanks per level, CRLF line
// breaks, strings cut every 64 characters, binary data 32 bytes per line). Throws FormError for values the
// text layout cannot hold (non-finite floats, identifiers that are no identifiers, invalid UTF-8).
std::string write_text_form(const FormObject& root);

}  // namespace platform::ui::forms
