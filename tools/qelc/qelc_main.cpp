// qelc: compiles a setup script source into the compiled setup script, written as a payload file or appended
// to a copy of the engine program to make a setup program.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "setup/appended_data.h"
#include "tools/qelc/command_reference.h"
#include "tools/qelc/language_source.h"
#include "tools/qelc/qel_compiler.h"
#include "tools/qelc/script_check.h"

namespace {

constexpr char kUsage[] =
    "usage: qelc SOURCE.qel -o OUTPUT [--program ENGINE] [--dialogs FOLDER] [--source-name NAME] [--no-check]\n"
    "       qelc --language SOURCE.qll -o OUTPUT [--program LIBRARY]\n"
    "       qelc --commands\n"
    "  -o OUTPUT            the file to write: the payload, or with --program the setup program\n"
    "  --program ENGINE     append the payload to a copy of this engine program (its own payload, if any, left off)\n"
    "  --dialogs FOLDER     check that every active Display Dialog names FOLDER/<name>.dfm\n"
    "  --source-name NAME   the script path written into the source references (default: SOURCE as given)\n"
    "  --no-check           write the setup even when the engine's structure check refuses the script\n"
    "  --language           SOURCE is a language source: write the language file (with --program appended to a\n"
    "                       copy of LIBRARY, as the archive library carries it)\n"
    "  --commands           print the reference of the built-in commands and their parameters (COMMANDS.md)\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "qelc: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source_path, output, program;
  qelc::CompileOptions options;
  bool named = false;
  bool language = false;
  bool check = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(std::string(what) + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "-o" || arg == "--output") {
        output = value("-o");
      } else if (arg == "--program") {
        program = value("--program");
      } else if (arg == "--dialogs") {
        options.dialogs_folder = value("--dialogs");
      } else if (arg == "--source-name") {
        options.source_name = value("--source-name");
        named = true;
      } else if (arg == "--no-check") {
        check = false;
      } else if (arg == "--language") {
        language = true;
      } else if (arg == "--commands") {
        if (argc != 2) return Usage("--commands stands alone");
        std::fputs(qelc::CommandReferenceMarkdown().c_str(), stdout);
        return 0;
      } else if (arg == "-h" || arg == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (!arg.empty() && arg[0] == '-') {
        return Usage(("unknown option " + arg).c_str());
      } else if (source_path.empty()) {
        source_path = arg;
      } else {
        return Usage("more than one source file");
      }
    } catch (const std::exception& e) {
      return Usage(e.what());
    }
  }
  if (source_path.empty()) return Usage("no source file");
  if (output.empty()) return Usage("no output file (-o)");
  if (!named) options.source_name = source_path;
  try {
    const std::string text = setup::ReadWholeFile(source_path);
    if (!language && check) {
      // The engine refuses a script that fails its structure check (exit code 314, nothing shown).
      const std::string fault = qelc::CheckScriptStructure(qelc::CompileSource(text, options), options.source_name);
      if (!fault.empty()) throw qelc::CompileError(fault);
    }
    const std::string payload = language ? qelc::CompileLanguageSource(text, options.source_name)
                                         : qelc::CompileToPayload(text, options);
    if (program.empty()) {
      setup::WriteFileAtomically(output, payload);
    } else {
      setup::WriteProgramWithPayload(program, payload, output);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelc: %s\n", e.what());
    return 1;
  }
  return 0;
}
