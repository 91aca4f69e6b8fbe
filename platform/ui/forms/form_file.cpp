#include "platform/ui/forms/form_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/machine/root_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui::forms {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot open: " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(path.string() + ": read error");
  return bytes;
}

FormObject read_form_bytes(const std::vector<std::uint8_t>& bytes) {
  if (looks_like_binary_form(bytes)) return read_binary_form(bytes);
  return parse_text_form(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

FormObject read_form_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  try {
    return read_form_bytes(bytes);
  } catch (const FormError& e) {
    throw FormError(path.string() + ", " + e.where(), std::string(e.what()).substr(e.where().size() + 2));
  }
}

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  platform::machine::ReplaceOptions options;
  options.mode = 0666 & ~mask;
  if (const int e = platform::machine::replaceFileContents(path, bytes, options); e != 0)
    throw std::runtime_error(path.string() + ": cannot write: " + std::strerror(e));
}

}  // namespace platform::ui::forms
