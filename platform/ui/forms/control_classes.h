// The control classes a form file may name, with the class library's inheritance and their published
// properties: name, kind and the value a control has when the form file does not set it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/ident.h"

namespace platform::ui::forms {

enum class PropertyKind {
  Boolean,    // "True" / "False"
  Integer,    // decimal
  Color,      // a colour name (clBtnFace) or "$00BBGGRR"
  Enum,       // an identifier
  Set,        // "[a,b]"
  String,     // Windows-1252 text
  Strings,    // a string list (stream name <Name>.Strings); text form: every line followed by CR LF
  Picture,    // a TPicture (stream name <Name>.Data, graphic class name first)
  Graphic,    // a TGraphic of a fixed class (stream name <Name>.Data, no class name)
  Component,  // the Name of another component of the form
  Event,      // the name of the handler method the design binds
  Float,      // a floating-point number
  Raw,        // kept as read (collections, tree-node data, icon data); no text form
};

struct PropertyDef {
  std::string name;           // may be dotted for sub-object properties: Font.Name
  PropertyKind kind;
  std::string default_text;   // the value when the form file does not set it
  std::string graphic_class;  // Graphic: the class of the stored graphic
};

// Behaviour the model gives a class beyond storing its properties.
enum class ClassBehaviour { Plain, Timer, RadioButton, Form };

class ClassInfo {
 public:
  ClassInfo(std::string name, const ClassInfo* parent, bool is_control, ClassBehaviour behaviour);

  const std::string& name() const { return name_; }
  const ClassInfo* parent() const { return parent_; }
  bool is_control() const { return is_control_; }  // a TControl: has a parent control and bounds
  ClassBehaviour behaviour() const { return behaviour_; }

  // True when this class is `class_name` or derives from it (case-insensitive).
  bool inherits_from(std::string_view class_name) const;
  // The definition of a property, the most derived one first; nullptr when the class has none.
  const PropertyDef* find(std::string_view property_name) const;
  // Every property of the class and its ancestors, each name once, ancestors' first.
  std::vector<const PropertyDef*> all_properties() const;

  void add(PropertyDef def);

 private:
  std::string name_;
  const ClassInfo* parent_;
  bool is_control_;
  ClassBehaviour behaviour_;
  std::map<std::string, PropertyDef, IdentLess> own_;
  std::vector<std::string> order_;
};

class ClassRegistry {
 public:
  // The classes of the class library, Raize Components, the shell controls, THtmlViewer and the wizard's own
  // controls that dialog designs use.
  static const ClassRegistry& standard();

  const ClassInfo* find(std::string_view class_name) const;  // nullptr when unknown
  std::vector<std::string> class_names() const;              // in registration order

  // Adds a class: `spec` lists its own properties as "Name:kind[=default]" separated by blanks, kinds
  // b i c e set s l p g:<class> r ev f x; "~" in a default stands for a blank.
  ClassInfo& add(std::string name, std::string_view parent, std::string_view spec,
                 ClassBehaviour behaviour = ClassBehaviour::Plain);

 private:
  std::map<std::string, std::unique_ptr<ClassInfo>, IdentLess> classes_;
  std::vector<std::string> order_;
};

// The 44 classes the dialog host registers for streaming, in its order.
const std::vector<std::string>& dialog_host_classes();

// Colour names of the class library and their values.
bool color_to_ident(std::int64_t value, std::string& name);
bool ident_to_color(std::string_view name, std::int64_t& value);

}  // namespace platform::ui::forms
