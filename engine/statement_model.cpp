#include "engine/statement_model.h"

#include <algorithm>
#include <array>

#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "platform/text/ansi_case.h"
#include "platform/text/string_utils.h"

namespace engine {
namespace {

// The commands that keep their header in native-engine mode: their files come from the setup's media.
constexpr std::array<std::string_view, 4> kMediaCommands = {"Install Files", "Install Assembly", "Install Service",
                                                            "Install ODBC Driver"};

std::vector<std::string> IndexLines(const std::vector<std::string>& pairs) {
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < pairs.size(); i += 2) lines.push_back(pairs[i]);
  return lines;
}

}  // namespace

std::string GetCommandParameter(const ParameterListContainer& container, std::string_view key, std::size_t k) {
  for (const HashedStringList* store : container) {
    const std::ptrdiff_t at = store->IndexOf(key);
    if (at != HashedStringList::npos) return store->At(at + static_cast<std::ptrdiff_t>(k));
  }
  return {};
}

StatementModel::StatementModel(std::vector<std::string> command_headers, std::vector<std::string> compiler_variables)
    : command_headers_(std::move(command_headers)),
      compiler_variables_(std::move(compiler_variables)),
      header_index_(IndexLines(command_headers_)) {}

std::string StatementModel::ExpandCompilerVariables(std::string_view text) const {
  std::string result(text);
  if (result.find('#') == std::string::npos) return result;
  const std::size_t max_passes = compiler_variables_.size() / 2 + kExtraExpansionPasses;
  for (std::size_t pass = 1;; ++pass) {
    const std::string start = result;
    for (std::size_t i = 0; i + 1 < compiler_variables_.size(); i += 2) {
      result = platform::text::StringReplace(result, "#" + compiler_variables_[i] + "#", compiler_variables_[i + 1],
                                             true, platform::text::CaseMode::IgnoreAnsi);
    }
    const bool again = result.find('#') != std::string::npos && result != start;
    if (!again || pass >= max_passes || result.size() > kMaxExpandedLength) return result;
  }
}

std::string StatementModel::GetCommandHeader(const HashedStringList& commands, std::size_t statement_index) const {
  if (platform::text::AnsiSameText(GetScriptVariable("NATIVE_ENGINE"), texts::kTrue)) {
    const std::string& command = commands.At(static_cast<std::ptrdiff_t>(statement_index));
    if (std::find(kMediaCommands.begin(), kMediaCommands.end(), command) == kMediaCommands.end()) return {};
  }
  // Only the index lines of the pairs are searched: a header such as "12" must not pass for statement 12.
  std::string header;
  const std::ptrdiff_t pair = header_index_.IndexOf(std::to_string(statement_index));
  if (pair != HashedStringList::npos) header = command_headers_[static_cast<std::size_t>(pair) * 2];
  if (header.empty() && !priming_pass_) throw EngineError(texts::kNoCommandHeaders);
  return header;
}

std::string StatementModel::LocalizeParameterValue(std::string_view value, std::string_view key, std::size_t p,
                                                   std::string_view /*reserved*/) const {
  std::string mode = ExpandCompilerVariables("#LOCMODE#");
  if (mode == "#LOCMODE#") mode = "NEWONLY";
  if (!mode.empty() && platform::text::AnsiSameText(mode, "VARSONLY")) {
    const bool localization_variable = key.find(texts::kLocalizationKeyOpen) != std::string_view::npos &&
                                       key.find(texts::kLocalizationKeyClose) != std::string_view::npos;
    if (!localization_variable) return std::string(value);
  }
  const std::ptrdiff_t j = translations_.keys.IndexOf(key);
  if (j == HashedStringList::npos) return std::string(value);
  const std::ptrdiff_t line = j + static_cast<std::ptrdiff_t>(p) - 1;
  const auto in = [line](const std::vector<std::string>& t) {
    return line >= 0 && static_cast<std::size_t>(line) < t.size();
  };
  if (!in(translations_.translated)) return std::string(value);  // no translation: unchanged
  if (!mode.empty() && platform::text::AnsiSameText(mode, "NEWONLY")) {
    if (!in(translations_.original) || translations_.original[static_cast<std::size_t>(line)] != value) {
      return std::string(value);
    }
  }
  return ExpandCompilerVariables(translations_.translated[static_cast<std::size_t>(line)]);
}

std::string StatementModel::GetDialogDesignFile(std::string_view dialog_name) const {
  return support_folder_ + std::string(dialog_name) + ".dfm";
}

}  // namespace engine
