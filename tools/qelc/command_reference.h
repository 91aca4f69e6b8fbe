// The setup author's reference of the built-in commands: what each does and what its parameters mean, beside
// the engine's own command table (names and parameter counts). `qelc --commands` prints it as COMMANDS.md.
#pragma once

#include <string>
#include <vector>

namespace qelc {

struct CommandDoc {
  std::string family;
  std::string name;
  std::string summary;
  std::vector<std::string> parameters;  // in the order a statement gives them
};

// Every documented command, in the reference's order (by family).
std::vector<CommandDoc> CommandReference();

// The reference as Markdown: a table per family with each command's parameters and what it does.
std::string CommandReferenceMarkdown();

}  // namespace qelc
