#include "configinstaller/actions/plinth_form.h"

#include <stdexcept>
#include <vector>

#include "configinstaller/actions/error_dialog.h"
#include "configinstaller/actions/run_context.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"

namespace configinstaller {

using platform::text::AnsiToUtf8;
using platform::text::Utf8ToAnsi;

PlinthForm::PlinthForm(RunContext& context, std::string_view design) : context_(context) {
  auto loaded = platform::ui::forms::load_form(platform::ui::forms::parse_text_form(design));
  if (!loaded.warnings.empty()) throw std::logic_error("form design: " + loaded.warnings.front());
  form_ = std::move(loaded.form);
}

PlinthForm::~PlinthForm() { context_.host.Forget(*this); }

const std::string& PlinthForm::Name() const { return form_->name(); }

platform::ui::forms::Component& PlinthForm::Control(std::string_view name) const {
  auto* c = form_->find_component(name);
  if (!c) throw std::logic_error("form " + Name() + " has no control " + std::string(name));
  return *c;
}

std::string PlinthForm::GetText(std::string_view control, std::string_view property) const {
  return AnsiToUtf8(Control(control).text(property));
}

void PlinthForm::SetText(std::string_view control, std::string_view text, std::string_view property) {
  Control(control).set(property, Utf8ToAnsi(text));
}

void PlinthForm::SetCaption(std::string_view caption) { form_->set("Caption", Utf8ToAnsi(caption)); }

void PlinthForm::ShowModal() {
  if (unloaded_) return;
  visible_ = true;
  context_.host.ShowModal(*this);
  visible_ = false;
}

void PlinthForm::Show() {
  if (unloaded_ || visible_) return;
  visible_ = true;
  context_.host.Show(*this);
}

void PlinthForm::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  OnUnload();
  visible_ = false;
  context_.host.Hide(*this);
}

void PlinthForm::BindHandlers(std::initializer_list<NamedHandler> handlers) {
  static constexpr std::string_view kEvents[] = {"OnClick", "OnChange", "OnResize", "OnShow", "OnDblClick"};
  std::vector<bool> used(handlers.size(), false);
  std::vector<platform::ui::forms::Component*> all{form_.get()};
  for (auto* c : form_->components()) all.push_back(c);
  for (auto* c : all) {
    for (std::string_view event : kEvents) {
      if (!c->has_property(event)) continue;
      const std::string method = c->event_method(event);
      if (method.empty()) continue;
      size_t i = 0;
      for (const auto& h : handlers) {
        if (h.method == method) break;
        ++i;
      }
      if (i == handlers.size()) throw std::logic_error("form " + Name() + ": no handler " + method);
      used[i] = true;
      auto handler = (handlers.begin() + i)->handler;
      c->set_handler(event, [this, method, handler](platform::ui::forms::Component&) {
        try {
          handler();
        } catch (...) {
          ShowCurrentError(method, 100);
        }
      });
    }
  }
  size_t i = 0;
  for (const auto& h : handlers)
    if (!used[i++]) throw std::logic_error("form " + Name() + ": no event names " + std::string(h.method));
}

void PlinthForm::ShowCurrentError(std::string_view procedure, int label) {
  platform::com::ComError error = platform::com::currentError();
  platform::com::chainSource(error, Name() + "." + std::string(procedure), platform::com::kBlankSeparator,
                             std::to_string(label));
  modErr::ShowError(context_, error);
}

}  // namespace configinstaller
