// Formatted text of the installer (MsiFormatRecord over a text): [Property], [%ENV], [#FileKey] (the file's
// full target path), [!FileKey] (the same), [$Component] (the component's directory), [\c] (the character c),
// [~] (a NUL, the separator of multi-string registry values), [[Name]] (the property named by Name's value),
// and {...} groups, dropped whole when a property reference inside them is empty. Unknown references become
// empty text; a "[" without its "]" stays as it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::msi {

struct FormatContext {
  std::function<std::string(std::string_view)> property;
  std::function<std::string(std::string_view)> environment;
  std::function<std::string(std::string_view)> filePath;
  std::function<std::string(std::string_view)> componentDirectory;
};

std::string formatText(std::string_view text, const FormatContext& context);

}  // namespace platform::msi
