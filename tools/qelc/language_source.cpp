#include "tools/qelc/language_source.h"

#include <set>
#include <vector>

#include "engine/variables/language_table.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/number_text.h"
#include "platform/text/string_utils.h"
#include "tools/qelc/qel_compiler.h"

namespace qelc {
namespace {

// A message line's text: bare (trimmed) or quoted, with "" for a quote inside.
std::string ParseValue(std::string_view text, const std::string& where) {
  const std::string trimmed = platform::text::Trim(text);
  if (trimmed.empty() || trimmed.front() != '"') return trimmed;
  std::string value;
  std::size_t i = 1;
  for (; i < trimmed.size(); ++i) {
    if (trimmed[i] != '"') {
      value += trimmed[i];
    } else if (i + 1 < trimmed.size() && trimmed[i + 1] == '"') {
      value += '"';
      ++i;
    } else {
      break;
    }
  }
  if (i >= trimmed.size()) throw CompileError(where + "a quoted text has no closing quote");
  if (i + 1 != trimmed.size()) throw CompileError(where + "text after the closing quote");
  return value;
}

}  // namespace

std::string CompileLanguageSource(std::string_view source, const std::string& source_name) {
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  engine::LanguageBlock first;
  std::vector<engine::LanguageRecord> records;
  engine::LanguageBlock* current = nullptr;
  std::set<std::size_t> seen;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start <= source.size(); ++line_number) {
    auto end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view raw = source.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string where = source_name + ":" + std::to_string(line_number + 1) + ": ";
    const auto ansi = platform::text::TryUtf8ToAnsi(raw);
    if (!ansi) throw CompileError(where + "a character that Windows-1252 cannot spell");
    const std::string line = platform::text::Trim(*ansi);
    if (line.empty() || line.starts_with("//")) continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw CompileError(where + "a section line must end with ]");
      const std::string name = platform::text::Trim(line.substr(1, line.size() - 2));
      seen.clear();
      if (name == "messages") {
        if (current != nullptr) throw CompileError(where + "[messages] must come first and only once");
        current = &first;
        continue;
      }
      if (!platform::text::AnsiSameText(engine::LCIDToLanguageName(std::stoi(engine::LanguageNameToLCID(name))), name))
        throw CompileError(where + "\"" + name + "\" is not a language name of the language table");
      if (current == nullptr) current = &first;  // no [messages]: the first block holds the defaults
      records.push_back({name, {}});
      current = &records.back().block;
      continue;
    }
    if (current == nullptr) throw CompileError(where + "a message line before the first section");
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw CompileError(where + "expected LINE = text");
    const auto number = platform::text::TryStrToInt(platform::text::Trim(line.substr(0, equals)));
    if (!number || *number < 1 || *number > static_cast<int>(engine::kLanguageBlockLines))
      throw CompileError(where + "the line number must be 1 to 126");
    const auto n = static_cast<std::size_t>(*number);
    if (engine::DefaultMessage(n).empty() && n != 54)
      throw CompileError(where + "line " + std::to_string(n) + " carries no message");
    if (!seen.insert(n).second) throw CompileError(where + "line " + std::to_string(n) + " is given twice");
    current->lines.emplace_back(n, ParseValue(line.substr(equals + 1), where));
  }
  return engine::WriteLanguageText(first, records);
}

}  // namespace qelc
