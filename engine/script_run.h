// The state of one script run: the statement lists the program body hands over, the statement a handler is
// running, and the run record that handlers read and move (statement pointer, If and wizard state, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashed_string_list.h"
#include "engine/statement_model.h"

namespace engine {

class EngineContext;

// The statement lists of a compiled script, owned by the program body for the whole run.
struct ScriptLists {
  const HashedStringList* commands = nullptr;       // command name of statement i (from 0)
  const HashedStringList* keys = nullptr;           // statement key of statement i
  const HashedStringList* comment_flags = nullptr;  // "C" = commented out
  const HashedStringList* folders = nullptr;        // folder prefix of statement i (plug-ins, media)
  ParameterListContainer parameters;                // where GetCommandParameter finds the parameters

  std::size_t size() const { return commands ? commands->size() : 0; }
  // Entry i of a list, empty text when the list is missing or shorter (a list cut short is not fatal here).
  static const std::string& Entry(const HashedStringList* list, std::size_t i);
  bool IsCommented(std::size_t i) const { return Entry(comment_flags, i) == "C"; }
};

// The statement being dispatched.
struct Statement {
  std::size_t index = 0;      // 0-based position in the lists (Pointer - 1)
  std::string_view command;   // exact command name
  std::string_view key;       // statement key (its parameter record)
  std::string_view folder;    // folder prefix
};

// The run record: lives for one ExecuteScript; handlers may change any field.
struct ScriptRun {
  ScriptRun(EngineContext& context, const ScriptLists& lists) : context(context), lists(lists) {}

  EngineContext& context;
  const ScriptLists& lists;

  std::ptrdiff_t Pointer = 0;   // current statement counted from 1; the fetch adds 1
  std::string CurrentCommand;   // name of the current statement

  // If state and wizard state (control flow).
  bool SkipToElse = false;
  bool SkipToEnd = false;
  bool TestElseIf = false;
  bool WizardActive = false;
  int WizardStep = 0;           // 1 forwards, -1 back, 0 leave

  // Web media (Web Media Block statements).
  HashedStringList WebMediaList;
  std::string WebMediaArchive, WebMediaPassword;
  std::string WebMediaState[4];
  bool WebMediaFirst = true;

  // Dialog state ("Display Dialog", "Hide Dialog").
  std::string DialogKey, BoundDialogKey, CustomResult;

  // Progress echo while a dialog stays on screen.
  std::string LastProgressText;
  std::int64_t LastProgress = 0;
  std::uint32_t LastPump = 0;

  // The text file the text-file statements keep open (they own the stream; the run closes it at the end).
  std::string OpenTextFileName;
  std::unique_ptr<std::fstream> OpenTextFile;

  // DATE and TIME as last formatted, and the second they were formatted in.
  std::int64_t ClockSecond = -1;
  std::string DateText, TimeText;

  // The variable store's write count at which the refreshes before a statement last ran without writing
  // anything (the steering variables mirrored, DATE, TIME and LANGUAGE current), and at which ABORT last
  // matched the cancel state; kUnsettled when the last refresh wrote something. While the count stays, the
  // next refresh would find everything as it is and is skipped.
  static constexpr std::uint64_t kUnsettled = ~std::uint64_t{0};
  std::uint64_t RefreshedGeneration = kUnsettled;
  std::uint64_t AbortGeneration = kUnsettled;

  // Ends the run through the normal end after the current statement (Terminate Install, reboot statements).
  bool EndRequested = false;

  // Parameter k of the current statement (k = 0: its key line), raw as the script holds it.
  std::string Parameter(std::size_t k) const;
  // The current statement as a Statement view.
  Statement Current() const;
};

}  // namespace engine
