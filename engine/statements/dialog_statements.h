// The dialog and web-media statements: "Display Dialog" binds and shows one wizard dialog and writes the button
// that ended it into a result variable (moving a wizard loop on), "Hide Dialog" takes the dialog on screen
// away, and "Web Media Block" names the media block of the following install statements.
#pragma once

#include <cstdint>
#include <string>

#include "engine/statement_handlers.h"

namespace engine {

class EngineContext;

// Results of a dialog display.
inline constexpr std::intptr_t kDialogCancel = 2;
inline constexpr std::intptr_t kDialogNext = 6;
inline constexpr std::intptr_t kDialogBack = 7;
inline constexpr std::intptr_t kDialogCustom = 8;

// What the dialog statements need of the dialog engine beside preloading (run_services.h). The context's
// dialog engine provides it when it can show dialogs; the statements find it there.
class DialogDisplay {
 public:
  virtual ~DialogDisplay() = default;
  // Prepares the preloaded dialog of `key` for display (texts, values, handlers, conditions).
  virtual void BindDialog(EngineContext& context, const std::string& key) = 0;
  // Detaches the handlers of a dialog that stays on screen while the next one is bound.
  virtual void UnbindDialog(EngineContext& context, const std::string& key) = 0;
  // Shows the dialog. Modal: waits and answers kDialogNext, kDialogBack, kDialogCancel or kDialogCustom (then
  // `custom_result` holds the Name of the control that ended it). Non-modal: returns the window handle at once.
  virtual std::intptr_t ShowDialog(EngineContext& context, const std::string& key, std::string& custom_result,
                                   bool modal, bool run_progress) = 0;
  // Hides the dialog now shown, then the dialog of `key` when there is one.
  virtual void HideDialog(EngineContext& context, const std::string& key) = 0;
};

// The display of the context's dialog engine, or nullptr when it shows no dialogs.
DialogDisplay* FindDialogDisplay(EngineContext& context);

// Registers "Display Dialog", "Hide Dialog" and "Web Media Block".
void RegisterDialogStatements(StatementRegistry& registry);

}  // namespace engine
