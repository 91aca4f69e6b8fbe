#include "setup/dialogs/pool_template.h"

#include <algorithm>

#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/forms/control_classes.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/window_handles.h"
#include "setup/controls/aero_controls.h"
#include "setup/controls/auto_size.h"
#include "setup/dialogs/dialog_files.h"
#include "setup/dialogs/dialog_texts.h"

namespace setup {

namespace forms = platform::ui::forms;
namespace texts = dialog_texts;
using forms::FormObject;
using forms::FormProperty;
using forms::FormValue;

namespace {

// The host form's own resource: the defaults a design overrides, and the components the host owns.
FormObject HostFormResource() {
  FormObject host;
  host.class_name = texts::kHostFormClass;
  auto add = [&](const char* name, FormValue value) { host.properties.push_back({name, std::move(value)}); };
  add("BorderStyle", FormValue::of_ident("bsDialog"));
  add("Caption", FormValue::of_string(texts::kHostFormCaption));
  add("ClientHeight", FormValue::of_integer(181));
  add("ClientWidth", FormValue::of_integer(462));
  add("Color", FormValue::of_ident("clBtnFace"));
  add("Font.Charset", FormValue::of_ident("DEFAULT_CHARSET"));
  add("Font.Color", FormValue::of_ident("clWindowText"));
  add("Font.Height", FormValue::of_integer(-11));
  add("Font.Name", FormValue::of_string("MS Sans Serif"));
  add("Font.Style", FormValue::of_set({}));
  add("OldCreateOrder", FormValue::of_bool(true));
  add("Position", FormValue::of_ident("poScreenCenter"));
  add("OnCanResize", FormValue::of_ident("FormCanResize"));
  add("OnCloseQuery", FormValue::of_ident("FormCloseQuery"));
  add("OnCreate", FormValue::of_ident("FormCreate"));
  add("OnDestroy", FormValue::of_ident("FormDestroy"));
  add("OnPaint", FormValue::of_ident("FormPaint"));
  add("OnShow", FormValue::of_ident("FormShow"));
  add("PixelsPerInch", FormValue::of_integer(96));
  add("TextHeight", FormValue::of_integer(13));

  FormObject designer;
  designer.class_name = texts::kDesignerClass;
  designer.name = texts::kDesignerName;
  designer.properties.push_back({"ClearBeforeLoad", FormValue::of_bool(false)});
  FormObject shell;
  shell.class_name = texts::kShellResourcesClass;
  shell.name = texts::kShellResourcesName;
  host.children.push_back(std::move(designer));
  host.children.push_back(std::move(shell));
  return host;
}

// The design read into the host form: the host's defaults, overridden by the design root's properties; the
// host's components, then the design's.
FormObject MergeIntoHost(const FormObject& design) {
  FormObject merged = HostFormResource();
  merged.name = design.name;
  for (const FormProperty& p : design.properties) {
    auto same = std::find_if(merged.properties.begin(), merged.properties.end(),
                             [&](const FormProperty& q) { return platform::text::SameText(q.name, p.name); });
    if (same != merged.properties.end())
      same->value = p.value;
    else
      merged.properties.push_back(p);
  }
  merged.children.insert(merged.children.end(), design.children.begin(), design.children.end());
  return merged;
}

// The classes a design may create below its root: the 44 the host registers, and the host's own two.
const std::vector<std::string>& StreamableClasses() {
  static const std::vector<std::string> classes = [] {
    std::vector<std::string> c = forms::dialog_host_classes();
    c.push_back(texts::kDesignerClass);
    c.push_back(texts::kShellResourcesClass);
    return c;
  }();
  return classes;
}

bool IsPublishedHandler(std::string_view method) {
  return std::any_of(std::begin(texts::kPublishedHandlers), std::end(texts::kPublishedHandlers),
                     [&](std::string_view h) { return platform::text::SameText(h, method); });
}

}  // namespace

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromDesign(const std::string& design_file,
                                                               const HostFormServices& services) {
  ScopedWorkingFolder folder(engine::ExtractFilePath(design_file));
  const std::vector<std::uint8_t> bytes = ReadDialogFile(design_file);
  FormObject design;
  try {
    design = forms::read_form_bytes(bytes);
  } catch (const std::exception& e) {
    throw DialogLoadError("The dialog design \"" + design_file + "\" cannot be read: " + e.what());
  }
  return CreateFromObject(design, design_file, services);
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromObject(const FormObject& design,
                                                               const std::string& design_file,
                                                               const HostFormServices& services) {
  std::unique_ptr<TPoolTemplate> self(new TPoolTemplate());
  forms::LoadOptions options;
  options.allowed_classes = &StreamableClasses();
  options.timers = services.timers;
  try {
    forms::LoadedForm loaded = forms::load_form(MergeIntoHost(design), options);
    self->form_ = std::move(loaded.form);
    self->warnings_ = std::move(loaded.warnings);
  } catch (const std::exception& e) {
    throw DialogLoadError("The dialog design \"" + design_file + "\" cannot be loaded: " + e.what());
  }
  self->root_class_ = design.class_name;
  self->services_ = services;
  forms::Component& form = *self->form_;

  // What the host's creation handler does: glass margins not yet scaled, double buffering exactly when
  // desktop composition is on. (The classes it registers are the ones the load allowed.)
  self->GlassScaled = false;
  form.set_boolean("DoubleBuffered", engine::IsCompositionEnabled());
  // Design-time markers of non-visual components never appear at run time.
  if (forms::Component* designer = form.find_component(texts::kDesignerName);
      designer && designer->is(texts::kDesignerClass))
    designer->set_boolean("ShowNonVisual", false);

  // The Aero controls follow their rules from here on (their design values read as the class library reads
  // them).
  controls::AttachAeroControls(form, controls::CurrentDesktop(), services.measure_caption);
  controls::AttachAutoSize(form, services.measure_caption);
  self->AttachDesignHandlers(services, design_file);

  const forms::ClassInfo* timer_class = forms::ClassRegistry::standard().find(texts::kTimerClass);
  auto make_timer = [&](bool enabled, std::uint32_t interval, const char* handler) {
    auto& timer = static_cast<forms::Timer&>(
        form.adopt(forms::create_component(*timer_class, "", &form, services.timers)));
    timer.set_boolean("Enabled", enabled);
    timer.set_integer("Interval", interval);
    timer.set("OnTimer", handler);
    if (services.handlers) {
      HostFormHandlers* handlers = services.handlers;
      TPoolTemplate* host = self.get();
      std::string method = handler;
      timer.set_handler("OnTimer", [handlers, host, method](forms::Component& sender) {
        handlers->Run(*host, method, sender);
      });
    }
    return &timer;
  };
  self->MetaTimer = make_timer(false, 1000, texts::kMetaTimerHandler);
  self->ProgressTimer = make_timer(true, 1000, texts::kProgressTimerHandler);

  // The form's own Hint is its design file name; translation keys and the engine's look-ups use it.
  form.set("Hint", engine::ExtractFileName(design_file));
  return self;
}

TPoolTemplate::~TPoolTemplate() {
  if (handle_ != 0) platform::ui::DestroyWindowHandle(handle_);
}

void TPoolTemplate::AttachDesignHandlers(const HostFormServices& services, const std::string& design_file) {
  std::vector<forms::Component*> targets = form_->components();
  targets.push_back(form_.get());
  for (forms::Component* c : targets) {
    for (const forms::PropertyDef* def : c->class_info().all_properties()) {
      if (def->kind != forms::PropertyKind::Event) continue;
      const std::string method = c->event_method(def->name);
      if (method.empty()) continue;
      if (!IsPublishedHandler(method))
        throw DialogLoadError("The dialog design \"" + design_file + "\" names the handler " + method + " for " +
                              (c == form_.get() ? std::string("the form") : c->name()) + "." + def->name +
                              ", which the dialog host does not have");
      if (!services.handlers) continue;
      HostFormHandlers* handlers = services.handlers;
      c->set_handler(def->name, [handlers, this, method](forms::Component& sender) {
        handlers->Run(*this, method, sender);
      });
    }
  }
}

std::intptr_t TPoolTemplate::Handle() {
  // The screen peer maps the handle to its window.
  if (handle_ == 0) handle_ = platform::ui::CreateWindowHandle();
  return handle_;
}

}  // namespace setup
