// The host form's published handlers: the only event code a wizard dialog has. They write control values back
// to the script variables (under the upper-cased Hint), end the dialog with a result (Tags 1 Next, 2 Back,
// 3 Cancel after confirmation, 5 custom), browse for folders (Tags 4 and 6), keep live-bound controls (Tag 100)
// and information texts current, watch read-only memos for being read to their end, handle the links of HTML
// pages, and re-apply the display conditions after every change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/component.h"
#include "setup/dialogs/feature_tree.h"
#include "setup/dialogs/flash_frame.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

class WizardDialogs;

// The component list behind feature trees and check lists; every member may be empty (then feature controls
// stay as designed).
struct FeatureList {
  // Fills a Tag 1 check list with the top-level components and their selection.
  std::function<void(platform::ui::forms::Component& check_list)> fill_check_list;
  // Reads the ticks of a Tag 1 check list back into the component selection.
  std::function<void(platform::ui::forms::Component& check_list)> read_check_list;
  // Fills a Tag 1 tree view with the component tree.
  std::function<void(TPoolTemplate& form, platform::ui::forms::Component& tree)> fill_tree;
  // Opens a feature menu (null: the list's own) on the selected node of a Tag 1 tree view and applies the choice.
  std::function<void(TPoolTemplate& form, platform::ui::forms::Component& tree, const FeatureMenu* menu)> popup;
  // The nodes of a filled Tag 1 tree view (null when none): what the screen shows and the selection.
  std::function<FeatureTree*(const platform::ui::forms::Component& tree)> nodes;
  // Runs a feature menu command on a node (the screen's menu and check boxes); false when refused.
  std::function<bool(TPoolTemplate& form, platform::ui::forms::Component& tree, FeatureNode& node,
                     FeatureCommand command)>
      apply;
};

struct HostOptions {
  FeatureList features;
  // Opens a mail or web link with the desktop's handler; empty: such links are left to the viewer.
  std::function<void(const std::string& url)> open_url;
  // Plays a sound file (a Windows path) without waiting; empty: sound links do nothing.
  std::function<void(const std::string& wav)> play_sound;
  // Creates the Flash player of a frame; empty: the screen's (none without a display).
  FlashPlayerFactory flash_players;
  // Starts a program (a Windows path) with its arguments; empty: the machine's process start.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> start_program;
};

class HostForm : public HostFormHandlers {
 public:
  HostForm(WizardDialogs& dialogs, HostOptions options);

  // Runs a published handler by name (any case); unknown names do nothing.
  void Run(TPoolTemplate& form, std::string_view method, platform::ui::forms::Component& sender) override;

  // Fills every TEdit of Tag 2 with the folder (keeping the part of TARGETDIR that does not exist yet) and runs
  // their change handler.
  void SetFolderEdits(TPoolTemplate& form, const std::string& folder);
  // The folder with a trailing backslash goes to the variable named by the control's Name.
  void SetCustomDirectoryEditText(TPoolTemplate& form, const std::string& folder, const std::string& variable);
  // Reloads every Tag 100 control from its variable.
  void RefreshBoundControls(TPoolTemplate& form);

  // Screen events that are no published handler.
  // A close request (Alt+F4, the window manager): granted only while the engine hides the form itself.
  bool FormCloseQuery(TPoolTemplate& form);
  // Whether a point of the client area counts as the window's caption: with the glass frame enabled, any point
  // of a sheet of glass and every point outside the rectangle the glass margins leave.
  bool IsGlassCaption(const TPoolTemplate& form, int x, int y) const;
  // The user minimised the form's window: while the notification-area icon is shown the wizard window goes
  // into the notification area (hidden, `HiddenToTray`), from where the icon's click brings it back.
  void Minimized(TPoolTemplate& form);
  // The watched read-only memo or rich edit shows the end of its text.
  void ScrolledToEnd(TPoolTemplate& form, platform::ui::forms::Component& memo);
  // A link clicked in an HTML viewer; true when handled here.
  bool HotSpotClick(TPoolTemplate& form, platform::ui::forms::Component& viewer, const std::string& link);
  // A page asked to load another after `seconds`.
  void MetaRefresh(TPoolTemplate& form, platform::ui::forms::Component& viewer, int seconds, const std::string& url);

  const HostOptions& Options() const { return options_; }

  // Unit state shared by every host form.
  bool BindingInProgress = false;    // handlers return at once while the engine fills controls
  std::string DefaultTargetFolder;   // TARGETDIR expanded when the form was shown
  std::string TargetSubFolder;       // the part of TARGETDIR that did not exist yet
  std::string MetaRefreshTarget, MetaRefreshPage;
  TPoolTemplate* MetaRefreshForm = nullptr;
  platform::ui::forms::Component* MetaRefreshView = nullptr;

 private:
  using Component = platform::ui::forms::Component;
  void Click(TPoolTemplate& form, Component& sender);
  void FormShow(TPoolTemplate& form);
  void Write(const Component& sender, const std::string& value, const char* reason);
  void AfterFolderChange(TPoolTemplate& form, Component& sender, const std::string& value, const char* reason,
                         const std::string& folder_for_edits);
  void MoveFocus(TPoolTemplate& form, Component& sender);
  void MetaTimerTimer(TPoolTemplate& form);
  void Timer1Timer(TPoolTemplate& form, Component& timer);
  bool Confirm(const std::string& text);

  WizardDialogs& dialogs_;
  HostOptions options_;
};

// The words of a link up to its first blank (else its first "?"): the file part and its parameters.
struct LinkParts {
  std::string file, parameters;
};
LinkParts SplitLink(const std::string& link);
// A file URL as a Windows path: %XX escapes decoded (from the first "%", stopping at the first pair that is no
// number), and when it holds "/", a leading "file:///" (else "file://") removed, "|" to ":" and "/" to "\".
std::string UrlToLocalFileName(std::string url);

// Scales the form's glass margins to the screen's DPI (margin x DPI / 96, rounded, halves to even), once per form
// (GlassScaled).
void ScaleGlassMargins(TPoolTemplate& form);

}  // namespace setup
