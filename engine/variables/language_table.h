// The engine's translatable messages, the language file that replaces them, the language name and identifier
// tables, the user's default language and the caption of every engine box and window.
//
// Language file: single-byte text, one line per item. A block is 126 lines, line n holding message n (lines
// 91 to 111 hold nothing and are ignored). The file is a first block, then any number of records: a line with a
// language display name ("German", as LCIDToLanguageName spells it), then a block. Loading keeps the block of the
// first record whose name matches the user's language, else the last record's, else the first block.
#pragma once

#include <array>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_services.h"

namespace engine {

// Lines of one block of the language file.
inline constexpr std::size_t kLanguageBlockLines = 126;

// The built-in English text of block line `line` (1 to 126); empty for the unused lines 91 to 111 and line 54.
std::string_view DefaultMessage(std::size_t line);
// The block line whose default is `english`, or 0 when no message has that default.
std::size_t MessageLineOf(std::string_view english);

// The engine-wide message table: the defaults until a language file is loaded.
class MessageTable {
 public:
  MessageTable();
  // Text of block line `line` (1 to 126); empty outside.
  const std::string& Line(std::size_t line) const;
  // The current text of the message whose English default is `english`; `english` itself when it is none.
  std::string Message(std::string_view english) const;
  void SetLine(std::size_t line, std::string text);
  void ResetToDefaults();
  // Every line empty (what a file that cannot be read leaves).
  void Clear();

 private:
  std::array<std::string, kLanguageBlockLines> lines_;
};

// The user's language: the display name LoadLanguageFile matches records against.
std::string UserLanguageName();

// Reads `file_name` (a Windows path of the machine) into `table`; the record chosen is the first whose name equals
// `language_name` ignoring case. Never throws: a file that cannot be opened empties the table, a line missing at
// the end reads as empty text.
void LoadLanguageFile(MessageTable& table, const std::string& file_name, std::string_view language_name);
// The same over text already in memory (lines end in CR LF or LF).
void LoadLanguageText(MessageTable& table, std::string_view text, std::string_view language_name);

// The LCID in decimal of a name in the language table (compared after upper-casing); "1033" for any other name.
std::string LanguageNameToLCID(std::string_view name);
// The display name of an LCID: from the language table, else through the English name of its language,
// else "English".
std::string LCIDToLanguageName(std::int32_t lcid);
// The English name of the language of an LCID as the system names it ("German" for 3079); empty when unknown.
std::string EnglishLanguageNameOf(std::int32_t lcid);
// The language id of the user's locale (User: LC_ALL, LC_MESSAGES, LANG, else the machine's language) or of the
// system (the machine profile's language). DefaultLanguage asks for the locale's default language instead of
// the locale's own (the primary language with its default sub-language). 0 when it cannot be told.
std::int32_t GetDefaultLanguageID(bool user, bool default_language);
// The Windows language id of a POSIX locale name ("de_AT.UTF-8", "de@euro", "pt_BR"); 0 for "C", "POSIX",
// empty or unknown names.
std::int32_t LocaleNameToLCID(std::string_view locale);

// The caption of every message box and engine window: the title alone with the own logo, else title + " - " +
// `product_wizard`, or `product_wizard` alone without a title. `product_wizard` is "Quillon Wizard" in English;
// a language file translates it (block line 23), since this build has no translated string resources.
std::string WizardCaption(std::string_view title, bool own_logo,
                          std::string_view product_wizard = "Quillon Wizard");
// " - " + `product_wizard`: what the dialog engine adds to a dialog caption that lacks it.
std::string GetWizardCaptionSuffix(std::string_view product_wizard = "Quillon Wizard");

// Writes a language file: the first block, then each record (display name, block). A block holds the lines 1 to
// 126; an entry missing from `lines` takes the English default. Lines end in CR LF.
struct LanguageBlock {
  std::vector<std::pair<std::size_t, std::string>> lines;  // block line (1 to 126), Windows-1252 text
};
struct LanguageRecord {
  std::string name;  // display name of the language table
  LanguageBlock block;
};
std::string WriteLanguageText(const LanguageBlock& first, const std::vector<LanguageRecord>& records);

// The language service of a run: the message table, the language file at start-up, the translations of the
// language the script selects and the caption.
class FileLanguageService : public LanguageService {
 public:
  void LoadLanguageFile(EngineContext& context, const std::string& file_name) override;
  std::string Message(std::string_view english) override;
  // The caption with the translated "Quillon Wizard" of the loaded language file.
  std::string GetWizardCaption(EngineContext& context) override;
  // The language choice at start-up: the language form when one is set (see SetLanguageForm), else the
  // preselection; the build language when the setup carries translations for it, else none.
  bool ChooseLanguage(EngineContext& context) override;
  // Loads the support folder's translation lists of `language` into the statement model, and its
  // "shared.translations.<language>" language file when there is one.
  void SwitchLanguage(EngineContext& context, const std::string& language) override;

  MessageTable& table() { return table_; }

  // The language form of the start-up: shown with the languages and the preselected index (which it may
  // change); false when the user cancelled. Without one, and in silent runs, the preselection stands.
  using LanguageForm =
      std::function<bool(EngineContext& context, const std::vector<std::string>& languages, std::size_t& chosen)>;
  void SetLanguageForm(LanguageForm form) { form_ = std::move(form); }

 private:
  MessageTable table_;
  LanguageForm form_;
};

}  // namespace engine
