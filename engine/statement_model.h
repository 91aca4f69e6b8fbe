// The compiled script as the interpreter sees it: statement lists, parameter lookup, command headers,
// compiler variables and parameter translation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashed_string_list.h"
#include "engine/variables/script_variables.h"

namespace engine {

// Parameter stores searched in order for a statement key. At run time it holds the script's one store.
using ParameterListContainer = std::vector<const HashedStringList*>;

// Parameter k of the statement whose key line is `key` (k = 0: the key line itself); empty text when no
// store holds the key. Throws EStringListError when the record is shorter than k.
std::string GetCommandParameter(const ParameterListContainer& container, std::string_view key, std::size_t k);

// The translation tables of the chosen language: the key table and the texts parallel to it.
struct TranslationTables {
  HashedStringList keys;                // "<title>.mtx": statement keys and "KESTRAND$<name>$KESTRAND"
  std::vector<std::string> original;    // translations.Original
  std::vector<std::string> translated;  // translations.<language>
  std::vector<std::string> map;         // translations.Map (loaded with the others, read by no lookup here)
};

// The lists the statement operations read besides the statement lists themselves.
class StatementModel {
 public:
  // A cyclic set of compiler variables stops expanding after this many passes more than there are
  // variables, and once a pass result passes kMaxExpandedLength.
  static constexpr std::size_t kExtraExpansionPasses = 2;
  static constexpr std::size_t kMaxExpandedLength = std::size_t{1} << 24;

  StatementModel() = default;
  StatementModel(std::vector<std::string> command_headers, std::vector<std::string> compiler_variables);

  // Replaces every "#NAME#" of a compiler variable (case-insensitive, in list order), pass after pass, until
  // no "#" is left or a pass changes nothing.
  std::string ExpandCompilerVariables(std::string_view text) const;

  // The statement's command header. Empty in native-engine mode for every command but the four that the
  // native engine installs from media. Throws EngineError "Unable to obtain command headers. Please rebuild
  // your project." when a header is missing outside the header-priming pass.
  std::string GetCommandHeader(const HashedStringList& commands, std::size_t statement_index) const;

  // The translated value of parameter p (from 1) of the statement with `key`, or `value` unchanged.
  std::string LocalizeParameterValue(std::string_view value, std::string_view key, std::size_t p,
                                     std::string_view reserved = {}) const;

  // Support folder + name + ".dfm".
  std::string GetDialogDesignFile(std::string_view dialog_name) const;

  void SetPrimingPass(bool priming) { priming_pass_ = priming; }
  void SetSupportFolder(std::string folder) { support_folder_ = std::move(folder); }
  void SetTranslations(TranslationTables tables) { translations_ = std::move(tables); }

 private:
  std::vector<std::string> command_headers_;     // pairs: header, decimal statement index
  std::vector<std::string> compiler_variables_;  // pairs: name, value
  HashedStringList header_index_;                // the index lines of command_headers_, for lookup
  TranslationTables translations_;
  std::string support_folder_;
  bool priming_pass_ = false;
};

}  // namespace engine
