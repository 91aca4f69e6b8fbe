#include "setup/console_message_box.h"

#include <cstdio>
#include <string>

namespace setup {

int ConsoleMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  std::string body(text);
  for (auto& c : body)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(caption.size()), caption.data(), body.c_str());
  return platform::ui::MessageBoxDefaultAnswer(flags);
}

}  // namespace setup
