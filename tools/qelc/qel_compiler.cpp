#include "tools/qelc/qel_compiler.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "actions/media/web_media.h"
#include "engine/statement_handlers.h"
#include "engine/statement_model.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace qelc {
namespace {

// Namespace of the name-based GUIDs the compiler derives (product code, statement keys, revision code).
constexpr char kGuidNamespace[] = "5B0E8F1C-3D6A-4C2E-9F47-8A1D2B3C4E5F";
constexpr char kPredefinedComponent[] = "VOSK-PREDEF-COMPONENT";

std::string NameBasedGuid(const std::string& space, std::string_view name) {
  uuid_t ns, out;
  uuid_parse(space.c_str(), ns);
  uuid_generate_sha1(out, ns, name.data(), name.size());
  char text[37];
  uuid_unparse_upper(out, text);
  return "{" + std::string(text) + "}";
}

// A braced GUID, normalised to upper case; nullopt when the text is not one.
std::optional<std::string> ParseGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::string inner(text.substr(1, 36));
  uuid_t u;
  if (uuid_parse(inner.c_str(), u) != 0) return std::nullopt;
  return "{" + platform::text::UpperCase(inner) + "}";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One statement as written, before keys and headers are settled.
struct Statement {
  std::size_t line;  // 0-based line of its first source line
  std::string command;
  std::vector<std::string> parameters;
  bool disabled = false;
  std::string key;
  std::optional<std::string> header;  // "" = assign one
  std::string folder;
};

class Parser {
 public:
  Parser(std::string_view source, const CompileOptions& options) : options_(options) {
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
    for (std::size_t pos = 0; pos <= source.size();) {
      std::size_t end = source.find('\n', pos);
      if (end == std::string_view::npos) end = source.size();
      std::string_view line = source.substr(pos, end - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      const auto ansi = platform::text::TryUtf8ToAnsi(line);
      if (!ansi) {
        line_ = lines_.size();
        Fail("the line is not UTF-8 or holds a character that Windows-1252 cannot spell");
      }
      lines_.push_back(*ansi);
      pos = end + 1;
    }
  }

  setup::CompiledScript Run() {
    for (line_ = 0; line_ < lines_.size(); ++line_) {
      text_ = lines_[line_];
      pos_ = 0;
      SkipBlanks();
      if (AtEnd() || Rest().starts_with("//")) continue;
      if (Peek() == '[') {
        const std::size_t close = text_.find(']', pos_);
        if (close == std::string::npos) Fail("a section header needs its closing \"]\"");
        section_ = platform::text::LowerCase(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        ExpectEnd();
        if (!kSections.contains(section_)) Fail("unknown section [" + section_ + "]");
        continue;
      }
      if (section_.empty()) Fail("text before the first section; begin with [setup] or [script]");
      if (section_ == "script") {
        ParseStatement();
      } else {
        ParseDataLine();
      }
    }
    return Finish();
  }

 private:
  inline static const std::set<std::string> kSections = {"setup",     "compiler-variables", "plugins",    "components",
                                                         "web-media", "media-files",        "file-table", "script"};

  [[noreturn]] void Fail(const std::string& message) const {
    throw CompileError(options_.source_name + ":" + std::to_string(line_ + 1) + ": " + message);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  std::string_view Rest() const { return std::string_view(text_).substr(pos_); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++pos_;
  }
  void ExpectEnd() {
    SkipBlanks();
    if (!AtEnd()) Fail("unexpected text \"" + std::string(Rest()) + "\"");
  }

  // A value: "quoted" (a doubled quote stands for one) or bare up to one of `stops`, blanks trimmed.
  std::string Field(std::string_view stops) {
    SkipBlanks();
    std::string value;
    if (!AtEnd() && Peek() == '"') {
      for (++pos_;; ++pos_) {
        if (AtEnd()) Fail("a quoted value needs its closing quote");
        if (Peek() == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            value += '"';
            ++pos_;
            continue;
          }
          ++pos_;
          break;
        }
        value += Peek();
      }
      SkipBlanks();
      return value;
    }
    const std::size_t start = pos_;
    while (!AtEnd() && stops.find(Peek()) == std::string_view::npos) ++pos_;
    value = text_.substr(start, pos_ - start);
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    return value;
  }

  std::vector<std::string> Fields(char delimiter, std::size_t min, std::size_t max) {
    std::vector<std::string> fields;
    const char stops[] = {delimiter, '\0'};
    for (;;) {
      fields.push_back(Field(std::string_view(stops, 1)));
      if (AtEnd()) break;
      if (Peek() != delimiter) Fail("expected \"" + std::string(1, delimiter) + "\" after a value");
      ++pos_;
    }
    if (fields.size() < min || fields.size() > max) {
      Fail("expected " + std::to_string(min) + (min == max ? "" : " to " + std::to_string(max)) +
           " values separated by \"" + std::string(1, delimiter) + "\", found " + std::to_string(fields.size()));
    }
    return fields;
  }

  std::pair<std::string, std::string> Setting() {
    std::string name = Field("=");
    if (AtEnd() || Peek() != '=') Fail("expected \"name = value\"");
    ++pos_;
    std::string value = Field("");
    ExpectEnd();
    if (name.empty()) Fail("a setting needs a name");
    return {std::move(name), std::move(value)};
  }

  static std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  }

  std::int64_t NumberOrFail(const std::string& name, const std::string& text) {
    const auto n = Number(text);
    if (!n) Fail(name + " must be a whole number, not \"" + text + "\"");
    return *n;
  }

  void ParseDataLine() {
    if (section_ == "setup") {
      auto [name, value] = Setting();
      ApplySetting(platform::text::LowerCase(name), std::move(value));
    } else if (section_ == "compiler-variables") {
      auto [name, value] = Setting();
      if (name.find('#') != std::string::npos) Fail("a compiler variable is named without \"#\"");
      script_.compiler_variables.push_back(std::move(name));
      script_.compiler_variables.push_back(std::move(value));
    } else if (section_ == "plugins") {
      std::string name = Field("");
      ExpectEnd();
      script_.plugin_commands.push_back(std::move(name));
    } else if (section_ == "components") {
      auto [name, size] = Setting();
      NumberOrFail("a component size", size);
      script_.component_sizes.push_back(std::move(name));
      script_.component_sizes.push_back(std::move(size));
    } else if (section_ == "web-media") {
      // The block's archive password, stored scrambled the way the engine unscrambles it.
      auto [name, value] = Setting();
      script_.web_media.push_back(std::move(name));
      script_.web_media.push_back(actions::media::ScrambleMediaValue(value));
    } else if (section_ == "media-files") {
      for (std::string& f : Fields('|', 3, 3)) script_.media_files.push_back(std::move(f));
    } else if (section_ == "file-table") {
      std::vector<std::string> f = Fields('|', 1, 3);
      if (f.size() == 2) Fail("a file-table line is \"header\" or \"header | media path | target sub-folder\"");
      if (!file_groups_.contains(f[0])) file_group_order_.push_back(f[0]);
      auto& group = file_groups_[f[0]];
      if (f.size() == 3) {
        group.push_back(std::move(f[1]));
        group.push_back(std::move(f[2]));
      }
    }
  }

  void ApplySetting(const std::string& name, std::string value) {
    auto guid = [&]() {
      const auto g = ParseGuid(value);
      if (!g) Fail(name + " must be a GUID in braces");
      return *g;
    };
    if (!seen_settings_.insert(name).second) Fail("the setting " + name + " is given twice");
    if (name == "title") {
      script_.title = std::move(value);
    } else if (name == "product-code") {
      product_code_ = guid();
    } else if (name == "revision-code") {
      revision_code_ = guid();
    } else if (name == "publisher") {
      script_.publisher = std::move(value);
    } else if (name == "contact") {
      script_.contact = std::move(value);
    } else if (name == "support-url") {
      script_.support_url = std::move(value);
    } else if (name == "update-url") {
      script_.update_url = std::move(value);
    } else if (name == "comments") {
      script_.comments = std::move(value);
    } else if (name == "version") {
      script_.display_version = std::move(value);
    } else if (name == "media-layout") {
      script_.media_layout = static_cast<std::int32_t>(NumberOrFail(name, value));
    } else if (name == "language-choice") {
      const std::string v = platform::text::LowerCase(value);
      if (v != "true" && v != "false") Fail("language-choice is true or false");
      script_.language_choice = v == "true";
    } else if (name == "build-language") {
      script_.build_language = std::move(value);
    } else if (name == "code-page") {
      if (NumberOrFail(name, value) != 1252) Fail("only code page 1252 is supported");
      script_.code_page = 1252;
    } else if (name == "total-install-size") {
      script_.total_install_size = NumberOrFail(name, value);
    } else if (name == "source") {
      source_reference_ = std::move(value);
    } else {
      Fail("unknown setting \"" + name + "\"");
    }
  }

  // Moves to the next source line inside a parameter list; false at the end of the source.
  bool NextLine() {
    while (++line_ < lines_.size()) {
      text_ = lines_[line_];
      pos_ = 0;
      SkipBlanks();
      if (!AtEnd() && !Rest().starts_with("//")) return true;
    }
    --line_;
    return false;
  }

  void SkipBlanksAcrossLines(std::size_t opened_at) {
    SkipBlanks();
    while (AtEnd()) {
      if (!NextLine()) {
        line_ = opened_at;
        Fail("the parameter list opened here has no closing \")\"");
      }
    }
  }

  void ParseParameters(Statement& s) {
    const std::size_t opened_at = line_;
    ++pos_;  // "("
    SkipBlanksAcrossLines(opened_at);
    if (Peek() == ')') {
      ++pos_;
      return;
    }
    for (;;) {
      SkipBlanksAcrossLines(opened_at);
      s.parameters.push_back(Field(",)"));
      SkipBlanksAcrossLines(opened_at);
      if (Peek() == ')') {
        ++pos_;
        return;
      }
      if (Peek() != ',') Fail("expected \",\" or \")\" in the parameter list");
      ++pos_;
    }
  }

  void ParseAttributes(Statement& s) {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return;
      if (Peek() != '@') Fail("unexpected text \"" + std::string(Rest()) + "\" after the statement");
      const std::size_t start = ++pos_;
      while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '-')) ++pos_;
      const std::string name = text_.substr(start, pos_ - start);
      std::optional<std::string> value;
      if (!AtEnd() && Peek() == '=') {
        ++pos_;
        value = Field(" \t");
      }
      if (name == "key") {
        const auto g = value ? ParseGuid(*value) : std::nullopt;
        if (!g) Fail("@key needs a GUID in braces");
        s.key = *g;
      } else if (name == "header") {
        s.header = value ? HeaderOrFail(*value) : std::string();
      } else if (name == "folder") {
        if (!value) Fail("@folder needs a value");
        s.folder = *value;
      } else {
        Fail("unknown attribute @" + name);
      }
    }
  }

  std::string HeaderOrFail(const std::string& text) {
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > 8 || ec != std::errc() || ptr != text.data() + text.size() || value == 0) {
      Fail("a command header is a non-zero hexadecimal number of up to eight digits, not \"" + text + "\"");
    }
    return Hex(value);
  }

  static std::string Hex(std::uint32_t value) {
    char buf[9];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
    return platform::text::UpperCase(std::string(buf, ptr));
  }

  void ParseStatement() {
    if (Peek() == '@') {  // attributes continued on a line of their own
      if (statements_.empty()) Fail("attributes before the first statement");
      ParseAttributes(statements_.back());
      return;
    }
    Statement s;
    s.line = line_;
    if (Peek() == '-') {
      s.disabled = true;
      ++pos_;
      SkipBlanks();
    }
    if (!AtEnd() && Peek() == ':') {  // label shorthand
      ++pos_;
      s.command = "Label";
      s.parameters.push_back(Field(" \t@"));
      if (s.parameters.back().empty()) Fail("a label needs a name");
    } else {
      s.command = Field("(@");
      if (s.command.empty()) Fail("a statement needs a command name");
      if (!AtEnd() && Peek() == '(') ParseParameters(s);
    }
    ParseAttributes(s);
    statements_.push_back(std::move(s));
  }

  void CheckDialogs() const {
    if (options_.dialogs_folder.empty()) return;
    for (const Statement& s : statements_) {
      if (s.disabled || s.command != "Display Dialog") continue;
      const std::string name = s.parameters.empty() ? "" : s.parameters[0];
      const std::filesystem::path design = std::filesystem::path(options_.dialogs_folder) / (name + ".dfm");
      if (name.empty() || !std::filesystem::exists(design)) {
        throw CompileError(options_.source_name + ":" + std::to_string(s.line + 1) +
                           ": Display Dialog names no dialog design in " + options_.dialogs_folder +
                           (name.empty() ? "" : " (looked for " + design.string() + ")"));
      }
    }
  }

  // Every built-in command stores a fixed number of parameters; the engine reads parameter k as the k-th line
  // after the key, so a record of another length makes it read the next record's lines.
  void CheckParameterCounts() const {
    for (const Statement& s : statements_) {
      if (s.disabled) continue;
      const auto count = engine::BuiltinParameterCount(s.command);
      if (!count || static_cast<std::size_t>(*count) == s.parameters.size()) continue;
      const std::string wanted =
          *count == 0 ? "no parameters" : std::to_string(*count) + (*count == 1 ? " parameter" : " parameters");
      Fail(s, "\"" + s.command + "\" takes " + wanted + ", found " + std::to_string(s.parameters.size()));
    }
  }

  // The engine runs an unknown command name as a statement without effect, so a misspelt name would compile
  // into a setup that silently skips it: every active statement names a built-in command or a listed plug-in.
  void CheckCommandNames() const {
    for (const Statement& s : statements_) {
      if (s.disabled || s.command == "$" || engine::IsBuiltinCommandName(s.command)) continue;
      if (std::find(script_.plugin_commands.begin(), script_.plugin_commands.end(), s.command) !=
          script_.plugin_commands.end()) {
        continue;
      }
      if (std::find(options_.known_commands.begin(), options_.known_commands.end(), s.command) !=
          options_.known_commands.end()) {
        continue;
      }
      const std::string nearest = NearestCommandName(s.command);
      Fail(s, "unknown command \"" + s.command + "\"" +
                  (nearest.empty() ? std::string(" (not a built-in command, and not listed under [plugins])")
                                   : "; did you mean \"" + nearest + "\"?"));
    }
  }

  // The built-in or plug-in name closest to a misspelt one (by edit distance, ignoring case), or "" when none
  // is near enough to be a likely typo.
  std::string NearestCommandName(const std::string& name) const {
    std::vector<std::string_view> candidates(engine::BuiltinCommandNames().begin(),
                                             engine::BuiltinCommandNames().end());
    for (const std::string& plugin : script_.plugin_commands) candidates.push_back(plugin);
    const std::string folded = platform::text::UpperCase(name);
    std::string best;
    std::size_t best_distance = std::max<std::size_t>(3, folded.size() / 3) + 1;
    for (std::string_view candidate : candidates) {
      const std::size_t d = EditDistance(folded, platform::text::UpperCase(std::string(candidate)));
      if (d < best_distance) {
        best_distance = d;
        best = std::string(candidate);
      }
    }
    return best;
  }

  static std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  }

  // A condition's operator is a code from 0 to 6, compared as written (it is not expanded); the engine takes
  // any other text for a test that is never true.
  void CheckConditionOperators() const {
    for (const Statement& s : statements_) {
      if (s.disabled || s.parameters.size() < 2) continue;
      if (s.command != "If" && s.command != "Else If" && s.command != "While" && s.command != "Until") continue;
      const std::string& op = s.parameters[1];
      if (op.size() == 1 && op[0] >= '0' && op[0] <= '6') continue;
      Fail(s, "the operator of \"" + s.command + "\" is a code from 0 to 6 (0 equals, 1 contains, 2 greater, "
              "3 contains ignoring case, 4 equals ignoring case, 5 variable exists, 6 greater version), not \"" +
              op + "\"");
    }
  }

  // "#NAME#" in a parameter is a build-time value: the parameters are stored with the values of the
  // [compiler-variables] section in place (the section itself is kept for the engine's own lookups).
  void SubstituteCompilerVariables() {
    if (script_.compiler_variables.empty()) return;
    const engine::StatementModel model({}, script_.compiler_variables);
    for (Statement& s : statements_)
      for (std::string& p : s.parameters) p = model.ExpandCompilerVariables(p);
  }

  setup::CompiledScript Finish() {
    if (!seen_settings_.contains("title")) {
      throw CompileError(options_.source_name + ": the [setup] section needs a title");
    }
    CheckDialogs();
    CheckCommandNames();
    CheckParameterCounts();
    CheckConditionOperators();
    SubstituteCompilerVariables();
    script_.product_code = product_code_.value_or(NameBasedGuid(kGuidNamespace, "product:" + script_.title));
    const std::string key_space = script_.product_code.substr(1, 36);
    const std::string source = source_reference_.value_or(options_.source_name);

    std::set<std::string> used_keys, used_headers;
    for (const Statement& s : statements_) {
      if (!s.key.empty() && !used_keys.insert(s.key).second) Fail(s, "the key " + s.key + " is given twice");
      if (s.header && !s.header->empty() && !used_headers.insert(*s.header).second) {
        Fail(s, "the command header " + *s.header + " is given twice");
      }
    }
    std::uint32_t next_header = 1;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      Statement& s = statements_[i];
      for (std::size_t n = 0; s.key.empty(); ++n) {
        std::string key = NameBasedGuid(key_space, "statement:" + std::to_string(i) + ":" + std::to_string(n));
        if (used_keys.insert(key).second) s.key = key;
      }
      if (s.header && s.header->empty()) {
        while (used_headers.contains(Hex(next_header))) ++next_header;
        s.header = Hex(next_header++);
        used_headers.insert(*s.header);
      }
    }

    std::set<std::string> folded_keys;
    for (const Statement& s : statements_) folded_keys.insert(platform::text::AnsiUpperCase(s.key));
    std::vector<std::string> commands, keys, params, flags, folders;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& s = statements_[i];
      if (s.command == "$") Fail(s, "a command cannot be named \"$\"");
      commands.push_back(s.disabled ? "Comment" : s.command);
      keys.push_back(s.key);
      flags.push_back(s.disabled ? "C" : "");
      folders.push_back(s.folder);
      if (s.folder == "$") Fail(s, "a folder prefix cannot be \"$\"");
      script_.source_references.push_back(source + "*" + std::to_string(s.line));
      if (s.header) {
        script_.command_headers.push_back(*s.header);
        script_.command_headers.push_back(std::to_string(i));
      }
      if (s.parameters.empty()) continue;
      params.push_back(s.key);
      for (const std::string& p : s.parameters) {
        if (folded_keys.contains(platform::text::AnsiUpperCase(p))) {
          Fail(s, "a parameter cannot be the text of a statement key (" + p + ")");
        }
        const std::string folded = platform::text::UpperCase(p);
        if (folded == "$DOLLAR$" || folded == "$WILD_DOLLAR$") {
          Fail(s, "the parameter \"" + p + "\" cannot be stored (it would read back as \"$\")");
        }
        params.push_back(p);
      }
    }
    script_.commands = engine::HashedStringList(std::move(commands));
    script_.keys = engine::HashedStringList(std::move(keys));
    script_.parameters = engine::HashedStringList(std::move(params));
    script_.comment_flags = engine::HashedStringList(std::move(flags));
    script_.folders = engine::HashedStringList(std::move(folders));

    if (std::find(script_.component_sizes.begin(), script_.component_sizes.end(), kPredefinedComponent) ==
        script_.component_sizes.end()) {
      script_.component_sizes.insert(script_.component_sizes.begin(), {kPredefinedComponent, "0"});
    }
    for (const std::string& header : file_group_order_) {
      script_.file_table.push_back(header);
      script_.file_table.push_back("NEWHEADER");
      for (const std::string& line : file_groups_[header]) script_.file_table.push_back(line);
    }

    if (revision_code_) {
      script_.revision_code = *revision_code_;
    } else {
      script_.revision_code.clear();
      script_.revision_code = NameBasedGuid(key_space, "revision:" + Write(script_));
    }
    Write(script_);  // refuses what the format cannot carry, while the source line can still be named
    return std::move(script_);
  }

  std::string Write(const setup::CompiledScript& script) const {
    try {
      return setup::WriteCompiledScript(script);
    } catch (const setup::ScriptFormatError& e) {
      throw CompileError(options_.source_name + ": " + e.what());
    }
  }

  [[noreturn]] void Fail(const Statement& s, const std::string& message) const {
    throw CompileError(options_.source_name + ":" + std::to_string(s.line + 1) + ": " + message);
  }

  const CompileOptions& options_;
  std::vector<std::string> lines_;
  std::size_t line_ = 0;
  std::string text_;
  std::size_t pos_ = 0;
  std::string section_;
  std::set<std::string> seen_settings_;
  setup::CompiledScript script_;
  std::optional<std::string> product_code_, revision_code_, source_reference_;
  std::vector<Statement> statements_;
  std::map<std::string, std::vector<std::string>> file_groups_;
  std::vector<std::string> file_group_order_;
};

}  // namespace

setup::CompiledScript CompileSource(std::string_view source, const CompileOptions& options) {
  return Parser(source, options).Run();
}

std::string CompileToPayload(std::string_view source, const CompileOptions& options) {
  return setup::WriteCompiledScript(CompileSource(source, options));
}

}  // namespace qelc
