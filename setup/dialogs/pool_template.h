// The host form of a wizard dialog: one instance per "Display Dialog" statement, created hidden from the
// dialog's design file. The design's root properties become the form's, its components become the form's
// components (after the host's own Designer and ShellResources), and its event properties name the host's
// published handlers. The form carries the fields that binding, display, conditions and progress share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/forms/form_object.h"
#include "platform/ui/forms/timer_service.h"
#include "setup/controls/aero_controls.h"
#include "setup/dialogs/flash_frame.h"

namespace setup {

class TPoolTemplate;
class ComponentTexts;

// A design file that cannot be read or names what the host cannot create (unknown class or handler, duplicate
// name). The message names the file.
class DialogLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The published handlers of the host form, supplied by the dialog host's event code. A design's event
// properties name them; the loader attaches every named one to its control.
class HostFormHandlers {
 public:
  virtual ~HostFormHandlers() = default;
  // Runs the published handler `method` (one of dialog_texts::kPublishedHandlers) of `form` for `sender`.
  virtual void Run(TPoolTemplate& form, std::string_view method, platform::ui::forms::Component& sender) = 0;
};

// What a host form needs from its surroundings; every member may be null.
struct HostFormServices {
  HostFormHandlers* handlers = nullptr;             // null: event properties stay unattached
  platform::ui::forms::TimerService* timers = nullptr;  // null: the form's timers never fire
  ComponentTexts* components = nullptr;             // null: information texts are left alone
  controls::CaptionMeasure measure_caption;         // null: AutoSize glow labels keep their size
};

class TPoolTemplate {
 public:
  // Creates the form from a design file (a Windows path of the machine). Runs with the working folder set to
  // the design's folder and restores it on every path. Throws DialogLoadError.
  static std::unique_ptr<TPoolTemplate> CreateFromDesign(const std::string& design_file,
                                                         const HostFormServices& services);
  // The same from a design already read (`design_file` gives the Hint and the error texts).
  static std::unique_ptr<TPoolTemplate> CreateFromObject(const platform::ui::forms::FormObject& design,
                                                         const std::string& design_file,
                                                         const HostFormServices& services);
  ~TPoolTemplate();
  TPoolTemplate(const TPoolTemplate&) = delete;
  TPoolTemplate& operator=(const TPoolTemplate&) = delete;

  // The form itself: its own properties (Caption, Hint = design file name, glass frame, ...).
  platform::ui::forms::Component& Form() { return *form_; }
  const platform::ui::forms::Component& Form() const { return *form_; }
  // Every component of the form in component order (the host's own, the design's in stream order, the timers).
  const std::vector<platform::ui::forms::Component*>& Components() const { return form_->components(); }
  platform::ui::forms::Component* FindComponent(std::string_view name) const { return form_->find_component(name); }
  // Warnings of the load: unknown properties, values of the wrong type, dangling references.
  const std::vector<std::string>& LoadWarnings() const { return warnings_; }
  const std::string& RootClass() const { return root_class_; }  // the class the design names for its root
  const HostFormServices& Services() const { return services_; }

  // The window: a handle exists from load time on (a process-unique number the screen peer maps to its
  // window); the form is hidden until the dialog engine shows it.
  std::intptr_t Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  bool WindowVisible() const { return window_visible_; }
  void SetWindowVisible(bool visible) { window_visible_ = visible; }

  // Fields shared by the dialog engine's parts.
  // (Whether the window is the active one is the form's published WindowIsActive, kept by the screen peer.)
  platform::ui::forms::Component* SmartShape = nullptr;  // separator line under the glass band
  bool GlassScaled = false;
  platform::ui::forms::Timer* ProgressTimer = nullptr;   // 1-second timer, handler Timer1Timer
  platform::ui::forms::Timer* MetaTimer = nullptr;       // one-shot meta refresh, handler MetaTimerTimer
  bool ClosingAllowed = false;
  std::int32_t DialogResult = 0;      // -1 while a modal run waits; 6 Next, 7 Back, 2 Cancel, 8 custom
  std::string ResultControlName;
  std::string ConditionText;          // comma text of the display conditions
  int ConditionDepth = 0;             // display conditions running now, one inside the other's events
  bool NonModal = false;
  std::string HookedMemoName, HookedRichEditName;
  platform::ui::forms::Component* HookedMemo = nullptr;
  platform::ui::forms::Component* HookedRichEdit = nullptr;
  std::string SelectedFeature;        // feature last clicked in a Tag 1 tree view or check list
  // The designed nodes of each tree view as the design gave them (texts not yet expanded), kept at the first
  // binding so that every later binding expands the design's texts again.
  std::map<const platform::ui::forms::Component*, platform::ui::forms::FormValue> DesignedTreeNodes;
  // The Flash frames whose movie the binding loaded, until the dialog is unbound.
  std::map<const platform::ui::forms::Component*, std::unique_ptr<TFlashFrame>> FlashFrames;

 private:
  TPoolTemplate() = default;
  void AttachDesignHandlers(const HostFormServices& services, const std::string& design_file);

  std::unique_ptr<platform::ui::forms::Component> form_;
  std::vector<std::string> warnings_;
  std::string root_class_;
  HostFormServices services_;
  std::intptr_t handle_ = 0;
  bool window_visible_ = false;
};

}  // namespace setup
