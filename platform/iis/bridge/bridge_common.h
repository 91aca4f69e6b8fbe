// What both bridge libraries share: the text buffer and the property road without a site-level flag.
#pragma once

#include <string>
#include <string_view>

namespace platform::iis::bridge {

// Copies `text` zero-terminated into the caller's buffer (cut to size - 1 characters).
void putText(std::string_view text, char* buffer, int size);
// A property of the site's folder "Root[/<folder>]"; with an empty folder the site itself when the site has
// the property, else its root folder. "!ERROR!" and false on failure.
bool getProperty(int site, const char* folder, std::string_view property, std::string& value);
// Sets the property on the folder, or with an empty folder on the site (Path and the folder's own
// properties on its root folder).
bool setProperty(int site, const char* folder, std::string_view property, std::string_view value);

}  // namespace platform::iis::bridge
