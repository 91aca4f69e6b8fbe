// The headless control model: components named as the class library names them, their published
// properties by name with one fixed text form, owner and parent, event handlers and change observers.
// The model is the truth; screen peers observe it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/control_classes.h"
#include "platform/ui/forms/form_object.h"
#include "platform/ui/forms/timer_service.h"

namespace platform::ui::forms {

// A property that does not exist, or a value that is not valid for it.
class PropertyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture: the graphic class (TPngImage, TBitmap, TJPEGImage, TIcon, ...) and the image file's bytes.
struct Picture {
  std::string graphic_class;
  std::vector<std::uint8_t> data;
  bool empty() const { return data.empty(); }
  bool operator==(const Picture&) const = default;

  // The picture of an image file, its class told by its first bytes; throws std::runtime_error.
  static Picture from_file(const std::filesystem::path& path);
};

class Component {
 public:
  using Handler = std::function<void(Component& sender)>;
  using Observer = std::function<void(Component& sender, const std::string& property)>;

  Component(const ClassInfo& info, std::string name, Component* owner);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const ClassInfo& class_info() const { return *info_; }
  const std::string& class_name() const { return info_->name(); }
  // Class test with inheritance: a TBitBtn is a TButton, a TRichEdit is no TMemo.
  bool is(std::string_view class_name) const { return info_->inherits_from(class_name); }

  const std::string& name() const { return name_; }
  Component* owner() const { return owner_; }
  Component* parent() const { return parent_; }
  // Observers hear "Parent" when it changes.
  void set_parent(Component* parent);

  // Components this one owns, in creation order (for a form: every component of the design in stream order).
  const std::vector<Component*>& components() const { return components_; }
  Component* find_component(std::string_view name) const;  // among owned components, case-insensitive
  // Controls whose parent this is, in creation order.
  std::vector<Component*> controls() const;
  // Takes ownership of a new component (the owner frees it).
  Component& adopt(std::unique_ptr<Component> child);

  // Published properties (no dotted sub-object paths), ancestors' first.
  std::vector<std::string> property_names() const;
  bool has_property(std::string_view name) const;
  // Text form of a property (dotted paths allowed); the class default when not set; nullopt when unknown.
  std::optional<std::string> get(std::string_view name) const;
  // Sets a property from its text form; throws PropertyError for an unknown property or an invalid value.
  // Observers hear of every change.
  void set(std::string_view name, std::string_view text);

  // Typed access; each throws PropertyError when the property is unknown or of another kind.
  std::string text(std::string_view name) const;  // any kind with a text form
  bool boolean(std::string_view name) const;
  std::int64_t integer(std::string_view name) const;
  std::int64_t color(std::string_view name) const;  // numeric value of a colour property
  void set_boolean(std::string_view name, bool value);
  void set_integer(std::string_view name, std::int64_t value);
  const std::vector<std::string>& strings(std::string_view name) const;
  void set_strings(std::string_view name, std::vector<std::string> lines);
  const Picture& picture(std::string_view name) const;
  void set_picture(std::string_view name, Picture picture);
  const FormValue* raw(std::string_view name) const;  // Raw properties as read; nullptr when not set
  void set_raw(std::string_view name, FormValue value);
  // The component a reference property names (looked up in the owner), or nullptr.
  Component* reference(std::string_view name) const;

  // Conventions of dialog designs.
  std::string hint() const { return text("Hint"); }
  std::int64_t tag() const { return integer("Tag"); }

  // Run-time item state of list controls (check marks of a check list, selection of a multi-select list).
  bool item_checked(std::size_t index) const;
  void set_item_checked(std::size_t index, bool checked);
  bool item_selected(std::size_t index) const;
  void set_item_selected(std::size_t index, bool selected);

  // Events. The design names a handler method per event (OnClick = Button1Click); the engine attaches
  // and detaches the handlers that run.
  std::string event_method(std::string_view event) const;
  void set_handler(std::string_view event, Handler handler);  // empty handler detaches
  void clear_handler(std::string_view event) { set_handler(event, nullptr); }
  bool has_handler(std::string_view event) const;
  bool fire(std::string_view event);  // runs the handler; false when none is attached

  int add_observer(Observer observer);
  void remove_observer(int id);

 protected:
  // Called after a property changed, before observers run.
  virtual void changed(const PropertyDef& def);
  // Called after a handler was attached or detached.
  virtual void handler_changed(std::string_view event);

 private:
  struct Slot {
    std::string text;
    std::vector<std::string> lines;
    Picture picture;
    std::optional<FormValue> raw;
  };
  const PropertyDef& def(std::string_view name) const;
  const PropertyDef& def(std::string_view name, PropertyKind kind) const;
  // Stores a value already in its normal form; observers hear of it only when it differs from the value before.
  void assign(const PropertyDef& def, std::string value);
  void notify(const PropertyDef& def);
  void rename(std::string_view text);
  void keep_form_sizes(const PropertyDef& def);

  const ClassInfo* info_;
  std::string name_;
  Component* owner_;
  Component* parent_ = nullptr;
  std::vector<Component*> components_;
  std::vector<std::unique_ptr<Component>> owned_;
  std::map<std::string, Slot, IdentLess> values_;
  std::map<std::string, Handler, IdentLess> handlers_;
  std::map<int, Observer> observers_;
  int next_observer_ = 1;
  std::vector<bool> checked_, selected_;
  bool syncing_sizes_ = false;
};

// TTimer: Interval and Enabled (and attaching OnTimer) restart the timer; Interval 0, Enabled False or no
// OnTimer handler means it does not run.
class Timer : public Component {
 public:
  Timer(const ClassInfo& info, std::string name, Component* owner, TimerService* service);
  ~Timer() override;
  bool running() const { return id_ != 0; }

 protected:
  void changed(const PropertyDef& def) override;
  void handler_changed(std::string_view event) override;

 private:
  void update();
  TimerService* service_;
  std::uint64_t id_ = 0;
};

// The window frame a form's border style adds around its client area, in pixels at 96 DPI (Windows 7 metrics for
// a program without the padded border: 4 for a sizing frame, 3 for a fixed one, a 22-pixel caption, 18 for a tool
// window's). A form's Width and Height are always its ClientWidth and ClientHeight plus this frame.
struct FormFrame {
  int width = 0;   // left plus right border
  int height = 0;  // caption plus top and bottom border
};
FormFrame form_frame(std::string_view border_style);

// Canonical text of a value for a property kind ("True", "12", "clBtnFace", "[a,b]"); throws PropertyError
// when the text is not valid for the kind.
std::string normalize_property_text(PropertyKind kind, std::string_view text);

// Creates a component of a registered class (a Timer for TTimer and its descendants).
std::unique_ptr<Component> create_component(const ClassInfo& info, std::string name, Component* owner,
                                            TimerService* timers);

}  // namespace platform::ui::forms
