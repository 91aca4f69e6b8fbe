// A dialog of Plinth: a text form built into the program, loaded into the control model of platform/ui/forms,
// with its event handlers attached by name. Creating the object loads the form (Form_Load runs in the derived
// constructor); Unload ends it. The FormHost shows it: on screen through QtFormView, headless through the UI
// answer script.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/desktop_services.h"
#include "platform/ui/forms/component.h"
#include "platform/ui/message_box.h"

namespace configinstaller {

class PlinthForm;
struct RunContext;

// Twips per pixel at 96 DPI.
inline constexpr int kTwipsPerPixel = 15;

class FormHost {
 public:
  virtual ~FormHost() = default;
  // Shows the form modally; returns once it is unloaded.
  virtual void ShowModal(PlinthForm& form) = 0;
  // Shows the form without waiting.
  virtual void Show(PlinthForm& form) = 0;
  // Hides a form that is being unloaded.
  virtual void Hide(PlinthForm& form) = 0;
  // The form object goes away: drop everything kept for it.
  virtual void Forget(PlinthForm& form) = 0;
  // A shown form's text changed at run time (the status window's); a headless host writes it down.
  virtual void TextShown(PlinthForm&, std::string_view /*control*/, std::string_view /*text*/) {}
  // Processes every pending window message (repaints, input).
  virtual void DoEvents() = 0;
  // Ends any busy mouse pointer.
  virtual void DefaultPointer() {}
  virtual platform::ui::MessageBoxService& Boxes() = 0;
  virtual platform::ui::ClipboardService& Clipboard() = 0;
  virtual platform::ui::BeepService& Beeper() = 0;
};

class PlinthForm {
 public:
  // Loads the text form `design` (a form built into the program).
  PlinthForm(RunContext& context, std::string_view design);
  virtual ~PlinthForm();
  PlinthForm(const PlinthForm&) = delete;
  PlinthForm& operator=(const PlinthForm&) = delete;

  const std::string& Name() const;
  platform::ui::forms::Component& form() const { return *form_; }
  platform::ui::forms::Component& Control(std::string_view name) const;

  // Text properties in UTF-8 (the model holds Windows-1252).
  std::string GetText(std::string_view control, std::string_view property = "Text") const;
  void SetText(std::string_view control, std::string_view text, std::string_view property = "Text");
  void SetCaption(std::string_view caption);

  void ShowModal();
  void Show();
  void Unload();
  bool Unloaded() const { return unloaded_; }
  bool Visible() const { return visible_; }
  // The close box of the window: unloads unless a form says otherwise.
  virtual void CloseBox() { Unload(); }

  RunContext& context() const { return context_; }

 protected:
  struct NamedHandler {
    std::string_view method;  // the name the design's event property gives
    std::function<void()> handler;
  };
  // Attaches each handler to every event of the form and its controls whose design names its method. The
  // handlers are the form's top-level procedures: an error leaving one is extended with
  // "*<form>.<method> - " and shown in the error dialog. A method the design names without a handler, or a
  // handler no event names, is a fault of the program (std::logic_error).
  void BindHandlers(std::initializer_list<NamedHandler> handlers);
  // What a top-level procedure of the form does with an error it catches.
  void ShowCurrentError(std::string_view procedure, int label);
  virtual void OnUnload() {}

 private:
  RunContext& context_;
  std::unique_ptr<platform::ui::forms::Component> form_;
  bool unloaded_ = false;
  bool visible_ = false;
};

}  // namespace configinstaller
