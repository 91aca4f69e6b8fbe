#include "setup/compiled_script.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

CompiledScript Sample() {
  CompiledScript s;
  s.commands = engine::HashedStringList({"Set Variable", "End"});
  s.keys =
      engine::HashedStringList({"{11111111-1111-1111-1111-111111111111}", "{22222222-2222-2222-2222-222222222222}"});
  s.parameters = engine::HashedStringList({"{11111111-1111-1111-1111-111111111111}", "A", "$"});
  s.comment_flags = engine::HashedStringList({"", "C"});
  s.product_code = "{33333333-3333-3333-3333-333333333333}";
  s.title = "Demo";
  s.plugin_commands = {"(Un)Install MSI Setup"};
  s.publisher = "Pub";
  s.display_version = "1.20";
  s.folders = engine::HashedStringList({"OFFLINE\\", ""});
  s.media_layout = 2;
  s.component_sizes = {"VOSK-PREDEF-COMPONENT", "0"};
  s.revision_code = "{44444444-4444-4444-4444-444444444444}";
  s.language_choice = true;
  s.build_language = "English";
  s.command_headers = {"1A", "0"};
  s.compiler_variables = {"LOCMODE", "NEWONLY"};
  s.source_references = {"C:\\src\\demo.qel*0", "C:\\src\\demo.qel*1"};
  s.total_install_size = 5000000000;
  s.file_table = {"1A", "NEWHEADER", "OFFLINE\\1A\\0\\a.txt", ""};
  return s;
}

TEST(CompiledScript, ExactBytes) {
  const std::string expected =
      "Set Variable\r\nEnd\r\n$\r\n"
      "{11111111-1111-1111-1111-111111111111}\r\n{22222222-2222-2222-2222-222222222222}\r\n$\r\n"
      "{11111111-1111-1111-1111-111111111111}\r\nA\r\n$WILD_DOLLAR$\r\n$\r\n"
      "\r\nC\r\n$\r\n"
      "{33333333-3333-3333-3333-333333333333}\r\nDemo\r\n(Un)Install MSI Setup\r\n$\r\n"
      "Pub\r\n\r\n\r\n\r\n\r\n1.20\r\n"
      "$\r\n"                   // 14 web media: empty list
      "OFFLINE\\\r\n\r\n$\r\n"  // 15
      "2\r\n"
      "VOSK-PREDEF-COMPONENT\r\n0\r\n$\r\n"
      "{44444444-4444-4444-4444-444444444444}\r\n"
      "$\r\n"  // 19
      "TRUE\r\nEnglish\r\n"
      "1A\r\n0\r\n$\r\n"
      "LOCMODE\r\nNEWONLY\r\n$\r\n"
      "1252\r\n"
      "C:\\src\\demo.qel*0\r\nC:\\src\\demo.qel*1\r\n$\r\n"
      "5000000000\r\n"
      "1A\r\nNEWHEADER\r\nOFFLINE\\1A\\0\\a.txt\r\n\r\n$\r\n";
  EXPECT_EQ(WriteCompiledScript(Sample()), expected);
}

TEST(CompiledScript, RoundTrip) {
  const CompiledScript back = ParseCompiledScript(WriteCompiledScript(Sample()));
  EXPECT_EQ(back.commands.lines(), Sample().commands.lines());
  EXPECT_EQ(back.parameters.lines(), Sample().parameters.lines());  // "$" restored
  EXPECT_EQ(back.comment_flags.lines(), Sample().comment_flags.lines());
  EXPECT_EQ(back.folders.lines(), Sample().folders.lines());
  EXPECT_EQ(back.media_layout, 2);
  EXPECT_TRUE(back.language_choice);
  EXPECT_EQ(back.total_install_size, 5000000000);
  EXPECT_EQ(back.code_page, 1252u);
  EXPECT_EQ(back.file_table, Sample().file_table);
  EXPECT_EQ(WriteCompiledScript(back), WriteCompiledScript(Sample()));
}

// Replaces the line `group_line` (0-based line of the payload) by `text`.
std::string WithLine(std::string payload, std::size_t line, const std::string& text) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < line; ++i) pos = payload.find("\r\n", pos) + 2;
  payload.replace(pos, payload.find("\r\n", pos) - pos, text);
  return payload;
}

// Sample() with one parameter "x": line 7 is that parameter, 26 the media layout, 32 the language choice.
std::string Base() {
  CompiledScript s = Sample();
  s.parameters = engine::HashedStringList({"{11111111-1111-1111-1111-111111111111}", "x"});
  return WriteCompiledScript(s);
}

TEST(CompiledScript, ReaderQuirks) {
  const std::string base = Base();
  // Parameter lines: the dollar tokens in any case become "$"; a line merely holding one stays.
  for (const char* token : {"$DOLLAR$", "$dollar$", "$Wild_Dollar$"}) {
    EXPECT_EQ(ParseCompiledScript(WithLine(base, 7, token)).parameters[1], "$") << token;
  }
  EXPECT_EQ(ParseCompiledScript(WithLine(base, 7, "a$DOLLAR$")).parameters[1], "a$DOLLAR$");
  // Group 20 is true only for exactly "TRUE".
  const std::size_t flag_line = 32;
  ASSERT_TRUE(ParseCompiledScript(base).language_choice);
  EXPECT_FALSE(ParseCompiledScript(WithLine(base, flag_line, "true")).language_choice);
  // Number lines skip leading blanks and whatever follows the number.
  const std::size_t layout_line = 26;
  EXPECT_EQ(ParseCompiledScript(WithLine(base, layout_line, "   3 web")).media_layout, 3);
  // Bare LF line ends are read too.
  std::string lf = base;
  for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
  EXPECT_EQ(ParseCompiledScript(lf).title, "Demo");
}

TEST(CompiledScript, EveryTruncationIsAnError) {
  const std::string payload = WriteCompiledScript(Sample());
  // Any prefix that ends before the file table is closed fails with a clear error (and never loops).
  const std::size_t complete = payload.size();
  for (std::size_t n = 0; n + 3 < complete; ++n) {
    try {
      ParseCompiledScript(std::string_view(payload).substr(0, n));
      ADD_FAILURE() << "prefix of " << n << " bytes was accepted";
    } catch (const ScriptFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << n << ": " << e.what();
    }
  }
  EXPECT_NO_THROW(ParseCompiledScript(payload.substr(0, complete - 2)));  // "$" without its CR LF
}

TEST(CompiledScript, MalformedPayloads) {
  const std::string base = Base();
  const std::pair<std::string, std::string> cases[] = {
      {"one stray byte", "X"},
      {"number line not a number", WithLine(base, 26, "two")},
      {"number line empty", WithLine(base, 26, "")},
      {"number glued to text", WithLine(base, 26, "2x")},
      {"lists never closed", std::string(10000, 'a') + "\r\n"},
  };
  for (const auto& [name, payload] : cases) {
    EXPECT_THROW(ParseCompiledScript(payload), ScriptFormatError) << name;
  }
  try {
    ParseCompiledScript(WithLine(base, 26, "two"));
  } catch (const ScriptFormatError& e) {
    EXPECT_STREQ(e.what(),
                 "compiled setup script is malformed: line 27 of group 16 (media layout code) is not a "
                 "number: \"two\"");
  }
}

// The lists of one entry per statement: short ones, an empty key or a key twice would run another statement's
// record, so the payload is refused.
TEST(CompiledScript, StatementListsOutOfStepAreRefused) {
  const auto refused = [](const char* what, auto change, const char* says) {
    CompiledScript s = Sample();
    change(s);
    try {
      ParseCompiledScript(WriteCompiledScript(s));
      ADD_FAILURE() << what << ": accepted";
    } catch (const ScriptFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << what << ": " << e.what();
    }
  };
  refused("short key list", [](CompiledScript& s) { s.keys = engine::HashedStringList({s.keys[0]}); },
          "group 2 (statement keys) holds 1 entries for 2 statements");
  refused("long comment flags", [](CompiledScript& s) { s.comment_flags.Add(""); }, "group 4");
  refused("short folders", [](CompiledScript& s) { s.folders = engine::HashedStringList({"OFFLINE\\"}); }, "group 15");
  refused("short source references", [](CompiledScript& s) { s.source_references.pop_back(); }, "group 25");
  refused("an empty key", [](CompiledScript& s) { s.keys.Set(1, ""); }, "statement 2 (End) has no key");
  refused("a key twice", [](CompiledScript& s) { s.keys.Set(1, "{11111111-1111-1111-1111-111111111111}"); },
          "statement 2 (End) has the key of another");
}

TEST(CompiledScript, WriterRefusesWhatTheFormatCannotCarry) {
  const auto fails = [](auto change) {
    CompiledScript s = Sample();
    change(s);
    EXPECT_THROW(WriteCompiledScript(s), ScriptFormatError);
  };
  fails([](CompiledScript& s) { s.title = "two\r\nlines"; });
  fails([](CompiledScript& s) { s.plugin_commands = {"$"}; });
  fails([](CompiledScript& s) { s.parameters.Add("$dollar$"); });
  fails([](CompiledScript& s) { s.compiler_variables = {"A", "b\nc"}; });
}

}  // namespace
}  // namespace setup
