// Builds the control model from a form file's object tree: components created by registered class name,
// properties converted to the model's kinds, references checked after everything was read.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/forms/form_object.h"

namespace platform::ui::forms {

// A form file names a class that is not registered.
class UnknownClassError : public std::runtime_error {
 public:
  UnknownClassError(const std::string& class_name, const std::string& component);
  const std::string& class_name() const { return class_name_; }

 private:
  std::string class_name_;
};

struct LoadOptions {
  const ClassRegistry* registry = nullptr;  // nullptr: ClassRegistry::standard()
  // When set, only these classes may appear below the root (the dialog host passes dialog_host_classes()).
  const std::vector<std::string>* allowed_classes = nullptr;
  TimerService* timers = nullptr;  // what TTimer components run on; nullptr: they never fire
};

struct LoadedForm {
  std::unique_ptr<Component> form;
  std::string root_class;             // the class the file names for its root (TForm1, TPoolTemplate ...)
  std::vector<std::string> warnings;  // unknown properties, values of the wrong type, dangling references
};

// The root becomes a TForm (or the registered form class it names); its children become components owned
// by the form, parented by the object that encloses them. Throws UnknownClassError for an unregistered
// class and FormError for a root that is no form or a duplicate component name.
LoadedForm load_form(const FormObject& root, const LoadOptions& options = {});
LoadedForm load_form_file(const std::filesystem::path& path, const LoadOptions& options = {});

}  // namespace platform::ui::forms
