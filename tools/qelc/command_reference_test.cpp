// The command reference against the engine's command table, and COMMANDS.md against the reference.
#include "tools/qelc/command_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/statement_handlers.h"

namespace {

TEST(CommandReference, DocumentsEveryBuiltinCommandWithItsParameterCount) {
  std::map<std::string, int> seen;
  for (const qelc::CommandDoc& doc : qelc::CommandReference()) {
    ++seen[doc.name];
    EXPECT_TRUE(engine::IsBuiltinCommandName(doc.name)) << doc.name << " is not a command of the engine";
    EXPECT_FALSE(doc.summary.empty()) << doc.name;
    if (const auto count = engine::BuiltinParameterCount(doc.name)) {
      EXPECT_EQ(doc.parameters.size(), static_cast<std::size_t>(*count)) << doc.name;
    }
  }
  for (std::string_view name : engine::BuiltinCommandNames()) EXPECT_EQ(seen[std::string(name)], 1) << name;
}

// COMMANDS.md is what `qelc --commands` prints; after a change, regenerate it with
// `build/bin/qelc --commands > tools/qelc/COMMANDS.md`.
TEST(CommandReference, CommandsFileIsTheGeneratedReference) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tools/qelc/COMMANDS.md", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), qelc::CommandReferenceMarkdown())
      << "regenerate it: build/bin/qelc --commands > tools/qelc/COMMANDS.md";
}

}  // namespace
