// Shared by the reports tests: fixtures, a private machine with C:\Temp, and the poppler tools.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/reportengine/testing/pdf_tools.h"

namespace reports::testing {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/reports/testdata/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// stdout of a command.
inline std::string run(const std::string& command) { return platform::reportengine::testing::CommandOutput(command); }

inline std::filesystem::path host(const std::string& windowsPath) {
  return *platform::machine::resolveWindowsPath(windowsPath);
}

inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace reports::testing
