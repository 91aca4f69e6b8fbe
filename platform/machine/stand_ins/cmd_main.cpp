// cmd.exe of the emulated machine: "cmd /c FILE.bat" (or "cmd FILE.bat") runs a batch file line by line without
// any host shell: "@" before a line hides it, "echo off" / "echo on", "echo TEXT", "rem" comments, "exit [/b]
// [code]"; every other line is a command line started as a program of the machine (platform/machine Process,
// found in the current folder, System32 and the Windows folder) and waited for; its exit code is the
// ERRORLEVEL, which ends the batch as its exit code. %NAME% in a line is the variable of the environment the
// batch got at its start (the machine's, platform/machine shell_folders.h).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/machine/process.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/usage.h"

namespace pm = platform::machine;

namespace {

std::string lowerWord(const std::string& line, size_t* end) {
  size_t e = 0;
  while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
  *end = e;
  std::string w = line.substr(0, e);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

constexpr char kUsage[] = "usage: cmd [/c] [/q] BATCHFILE\n";

}  // namespace

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "/c" || a == "/C" || a == "/q" || a == "/Q") continue;
    file += (file.empty() ? "" : " ") + a;
  }
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  if (file.empty()) {
    std::cerr << "usage: cmd /c BATCHFILE\n";
    return 1;
  }
  auto host = pm::resolveWindowsPath(file);
  std::ifstream in(host ? *host : std::filesystem::path(file), std::ios::binary);
  if (!in) {
    std::cerr << "The system cannot find the path specified.\n";
    return 1;
  }
  std::stringstream whole;
  whole << in.rdbuf();
  std::istringstream lines(platform::text::AnsiToUtf8(whole.str()));
  bool echo = true;
  uint32_t errorLevel = 0;
  const auto environment = pm::machineEnvironment();
  auto expand = [&](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      const size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
      if (close != std::string::npos) {
        const std::string name = platform::text::Utf8ToAnsi(text.substr(i + 1, close - i - 1));
        auto it = std::find_if(environment.begin(), environment.end(),
                               [&](const auto& e) { return platform::text::AnsiSameText(e.first, name); });
        if (it != environment.end()) {
          out += platform::text::AnsiToUtf8(it->second);
          i = close + 1;
          continue;
        }
      }
      out += text[i++];
    }
    return out;
  };
  for (std::string raw; std::getline(lines, raw);) {
    std::string line = trim(expand(raw));
    bool hidden = false;
    while (!line.empty() && line[0] == '@') {
      hidden = true;
      line = trim(line.substr(1));
    }
    if (line.empty() || line[0] == ':') continue;
    size_t end = 0;
    const std::string word = lowerWord(line, &end);
    const std::string rest = trim(line.substr(end));
    if (word == "rem") continue;
    if (echo && !hidden) std::cout << line << "\n";
    if (word == "echo") {
      std::string r = rest;
      for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (r == "off") echo = false;
      else if (r == "on") echo = true;
      else std::cout << rest << "\n";
      continue;
    }
    if (word == "exit") {
      std::istringstream a(rest);
      std::string token;
      uint32_t code = errorLevel;
      while (a >> token)
        if (token != "/b" && token != "/B") code = static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 10));
      return static_cast<int>(code);
    }
    auto process = pm::Process::startCommandLine(platform::text::Utf8ToAnsi(line));
    if (!process) {
      std::cerr << "'" << line.substr(0, end) << "' is not recognized as an internal or external command,\n"
                << "operable program or batch file.\n";
      errorLevel = 9009;
      continue;
    }
    process->wait(pm::kInfinite);
    errorLevel = process->exitCode();
  }
  return static_cast<int>(errorLevel);
}
