// Test support (header only): what poppler's tools read back from a written PDF.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform::reportengine::testing {

// The standard output of a shell command ("" when it cannot start).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// pdftotext -layout of the file.
inline std::string PdfText(const std::filesystem::path& pdf) {
  return CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
}

// pdfinfo of the file, with options such as "-url".
inline std::string PdfInfo(const std::filesystem::path& pdf, const std::string& options = "") {
  return CommandOutput("pdfinfo " + options + " '" + pdf.string() + "'");
}

}  // namespace platform::reportengine::testing
