#include "platform/ui/forms/component.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/ui/forms/form_file.h"

namespace platform::ui::forms {

namespace {

bool is_identifier(std::string_view s, bool dotted) {
  if (s.empty()) return false;
  bool start = true;
  for (char c : s) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool dig = c >= '0' && c <= '9';
    if (c == '.' && dotted && !start) {
      start = true;
      continue;
    }
    if (start ? !letter : !(letter || dig)) return false;
    start = false;
  }
  return !start;
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

bool parse_integer(std::string_view t, std::int64_t& v) {
  std::string s = trim(t);
  if (s.empty()) return false;
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i < s.size() && s[i] == '$') {
    std::uint64_t u = 0;
    auto r = std::from_chars(s.data() + i + 1, s.data() + s.size(), u, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i + 1 == s.size()) return false;
    v = neg ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
    return true;
  }
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i == s.size()) return false;
  if (neg) v = -v;
  return true;
}

std::string color_text(std::int64_t value) {
  std::string name;
  if (color_to_ident(value, name)) return name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return buf;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) {
      lines.emplace_back(text.substr(i));
      break;
    }
    lines.emplace_back(text.substr(i, j - i));
    i = j + ((text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

const char* kind_name(PropertyKind k) {
  switch (k) {
    case PropertyKind::Boolean: return "Boolean";
    case PropertyKind::Integer: return "integer";
    case PropertyKind::Color: return "colour";
    case PropertyKind::Enum: return "enumeration";
    case PropertyKind::Set: return "set";
    case PropertyKind::String: return "string";
    case PropertyKind::Strings: return "string list";
    case PropertyKind::Picture: return "picture";
    case PropertyKind::Graphic: return "graphic";
    case PropertyKind::Component: return "component reference";
    case PropertyKind::Event: return "event";
    case PropertyKind::Float: return "number";
    case PropertyKind::Raw: return "stored value";
  }
  return "value";
}

}  // namespace

std::string normalize_property_text(PropertyKind kind, std::string_view text) {
  auto bad = [&](const char* expected) {
    return PropertyError("'" + std::string(text) + "' is not " + expected);
  };
  switch (kind) {
    case PropertyKind::Boolean:
      if (iequals(trim(text), "True")) return "True";
      if (iequals(trim(text), "False")) return "False";
      throw bad("a Boolean (True or False)");
    case PropertyKind::Integer: {
      std::int64_t v = 0;
      if (!parse_integer(text, v)) throw bad("an integer");
      return std::to_string(v);
    }
    case PropertyKind::Color: {
      std::int64_t v = 0;
      std::string t = trim(text);
      if (ident_to_color(t, v) || parse_integer(t, v)) {
        if (v < INT32_MIN || v > UINT32_MAX) throw bad("a colour");
        return color_text(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
      }
      throw bad("a colour (a colour name or $00BBGGRR)");
    }
    case PropertyKind::Enum: {
      std::string t = trim(text);
      if (!is_identifier(t, false)) throw bad("an identifier");
      return t;
    }
    case PropertyKind::Set: {
      std::string t = trim(text);
      if (t.size() < 2 || t.front() != '[' || t.back() != ']') throw bad("a set ([a,b])");
      std::string out = "[";
      std::string_view body = std::string_view(t).substr(1, t.size() - 2);
      if (!trim(body).empty()) {
        std::size_t i = 0;
        for (;;) {
          std::size_t j = body.find(',', i);
          std::string m = trim(body.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
          if (!is_identifier(m, false)) throw bad("a set ([a,b])");
          if (out.size() > 1) out += ',';
          out += m;
          if (j == std::string_view::npos) break;
          i = j + 1;
        }
      }
      return out + "]";
    }
    case PropertyKind::Component:
    case PropertyKind::Event: {
      std::string t = trim(text);
      if (!t.empty() && !is_identifier(t, true)) throw bad("a name");
      return t;
    }
    case PropertyKind::Float: {
      std::string t = trim(text);
      double d = 0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), d);
      if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) throw bad("a number");
      char buf[64];
      auto w = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, w.ptr);
    }
    case PropertyKind::String:
    case PropertyKind::Strings: return std::string(text);
    case PropertyKind::Picture:
    case PropertyKind::Graphic:
    case PropertyKind::Raw: throw PropertyError(std::string("a ") + kind_name(kind) + " has no text form");
  }
  return std::string(text);
}

Picture Picture::from_file(const std::filesystem::path& path) {
  Picture p;
  p.data = read_file_bytes(path);
  const auto& d = p.data;
  auto starts = [&](const char* sig, std::size_t n) { return d.size() >= n && std::memcmp(d.data(), sig, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) p.graphic_class = "TPngImage";
  else if (starts("BM", 2)) p.graphic_class = "TBitmap";
  else if (starts("\xFF\xD8\xFF", 3)) p.graphic_class = "TJPEGImage";
  else if (starts("GIF87a", 6) || starts("GIF89a", 6)) p.graphic_class = "TGIFImage";
  else if (starts("\0\0\1\0", 4)) p.graphic_class = "TIcon";
  else if (starts("\xD7\xCD\xC6\x9A", 4)) p.graphic_class = "TMetafile";
  else throw std::runtime_error(path.string() + ": not a picture file (PNG, BMP, JPEG, GIF, ICO or WMF)");
  return p;
}

Component::Component(const ClassInfo& info, std::string name, Component* owner)
    : info_(&info), name_(std::move(name)), owner_(owner) {}

Component::~Component() = default;

void Component::set_parent(Component* parent) {
  if (parent_ == parent) return;
  parent_ = parent;
  for (auto& [id, o] : std::map<int, Observer>(observers_)) o(*this, "Parent");
}

Component* Component::find_component(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Component* c : components_)
    if (iequals(c->name_, name)) return c;
  return nullptr;
}

std::vector<Component*> Component::controls() const {
  std::vector<Component*> out;
  const Component* root = owner_ ? owner_ : this;
  for (Component* c : root->components_)
    if (c->parent_ == this) out.push_back(c);
  return out;
}

Component& Component::adopt(std::unique_ptr<Component> child) {
  Component& ref = *child;
  ref.owner_ = this;
  components_.push_back(&ref);
  owned_.push_back(std::move(child));
  return ref;
}

std::vector<std::string> Component::property_names() const {
  std::vector<std::string> out;
  for (const PropertyDef* d : info_->all_properties())
    if (d->name.find('.') == std::string::npos) out.push_back(d->name);
  return out;
}

bool Component::has_property(std::string_view name) const { return info_->find(name) != nullptr; }

const PropertyDef& Component::def(std::string_view name) const {
  const PropertyDef* d = info_->find(name);
  if (!d) throw PropertyError(name_ + " (" + class_name() + ") has no property " + std::string(name));
  return *d;
}

const PropertyDef& Component::def(std::string_view name, PropertyKind kind) const {
  const PropertyDef& d = def(name);
  bool ok = d.kind == kind || (kind == PropertyKind::Picture && d.kind == PropertyKind::Graphic);
  if (!ok)
    throw PropertyError(name_ + "." + std::string(name) + " is a " + kind_name(d.kind) + ", not a " + kind_name(kind));
  return d;
}

std::optional<std::string> Component::get(std::string_view name) const {
  if (iequals(name, "Name")) return name_;
  const PropertyDef* d = info_->find(name);
  if (!d) return std::nullopt;
  auto it = values_.find(d->name);
  switch (d->kind) {
    case PropertyKind::Strings: {
      std::string joined;
      if (it != values_.end())
        for (const auto& l : it->second.lines) joined += l + "\r\n";
      return joined;
    }
    case PropertyKind::Picture:
    case PropertyKind::Graphic: return it == values_.end() ? std::string() : it->second.picture.graphic_class;
    case PropertyKind::Raw: return std::string();
    default: return it == values_.end() ? d->default_text : it->second.text;
  }
}

std::string Component::text(std::string_view name) const {
  auto v = get(name);
  if (!v) def(name);  // throws
  return *v;
}

void Component::rename(std::string_view text) {
  std::string t = trim(text);
  if (!t.empty() && !is_identifier(t, false)) throw PropertyError("'" + t + "' is not a valid component name");
  if (owner_ && !t.empty()) {
    Component* other = owner_->find_component(t);
    if (other && other != this) throw PropertyError("a component named " + t + " already exists");
  }
  name_ = t;
}

void Component::set(std::string_view name, std::string_view text) {
  if (iequals(name, "Name")) {
    rename(text);
    notify(*info_->find("Name"));
    return;
  }
  const PropertyDef& d = def(name);
  if (d.kind == PropertyKind::Strings) {
    set_strings(name, split_lines(text));
    return;
  }
  assign(d, normalize_property_text(d.kind, text));
}

void Component::assign(const PropertyDef& d, std::string value) {
  auto [it, added] = values_.try_emplace(d.name);
  const bool same = value == (added ? d.default_text : it->second.text);
  it->second.text = std::move(value);
  if (!same) notify(d);
}

bool Component::boolean(std::string_view name) const {
  def(name, PropertyKind::Boolean);
  return *get(name) == "True";
}

std::int64_t Component::integer(std::string_view name) const {
  def(name, PropertyKind::Integer);
  std::int64_t v = 0;
  parse_integer(*get(name), v);
  return v;
}

std::int64_t Component::color(std::string_view name) const {
  const PropertyDef& d = def(name, PropertyKind::Color);
  std::string t = *get(name);
  std::int64_t v = 0;
  if (t.empty()) t = d.default_text;
  if (!ident_to_color(t, v)) parse_integer(t, v);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The texts of a Boolean and of an integer are already in their normal form.
void Component::set_boolean(std::string_view name, bool value) {
  assign(def(name, PropertyKind::Boolean), value ? "True" : "False");
}

void Component::set_integer(std::string_view name, std::int64_t value) {
  assign(def(name, PropertyKind::Integer), std::to_string(value));
}

const std::vector<std::string>& Component::strings(std::string_view name) const {
  static const std::vector<std::string> empty;
  const PropertyDef& d = def(name, PropertyKind::Strings);
  auto it = values_.find(d.name);
  return it == values_.end() ? empty : it->second.lines;
}

void Component::set_strings(std::string_view name, std::vector<std::string> lines) {
  const PropertyDef& d = def(name, PropertyKind::Strings);
  Slot& s = values_[d.name];
  if (s.lines == lines) return;
  s.lines = std::move(lines);
  checked_.resize(s.lines.size());
  selected_.resize(s.lines.size());
  notify(d);
}

const Picture& Component::picture(std::string_view name) const {
  static const Picture empty;
  const PropertyDef& d = def(name, PropertyKind::Picture);
  auto it = values_.find(d.name);
  return it == values_.end() ? empty : it->second.picture;
}

void Component::set_picture(std::string_view name, Picture picture) {
  const PropertyDef& d = def(name, PropertyKind::Picture);
  if (d.kind == PropertyKind::Graphic && !picture.empty() && picture.graphic_class != d.graphic_class)
    throw PropertyError(name_ + "." + d.name + " holds a " + d.graphic_class + ", not a " + picture.graphic_class);
  Slot& s = values_[d.name];
  if (s.picture == picture) return;
  s.picture = std::move(picture);
  notify(d);
}

const FormValue* Component::raw(std::string_view name) const {
  const PropertyDef& d = def(name, PropertyKind::Raw);
  auto it = values_.find(d.name);
  return it == values_.end() || !it->second.raw ? nullptr : &*it->second.raw;
}

void Component::set_raw(std::string_view name, FormValue value) {
  const PropertyDef& d = def(name, PropertyKind::Raw);
  values_[d.name].raw = std::move(value);
  notify(d);
}

Component* Component::reference(std::string_view name) const {
  def(name, PropertyKind::Component);
  std::string target = *get(name);
  if (target.empty()) return nullptr;
  Component* root = owner_ ? owner_ : const_cast<Component*>(this);
  while (root->owner_) root = root->owner_;
  if (iequals(root->name_, target)) return root;
  return root->find_component(target);
}

bool Component::item_checked(std::size_t index) const { return index < checked_.size() && checked_[index]; }

void Component::set_item_checked(std::size_t index, bool checked) {
  if (index >= checked_.size()) throw PropertyError(name_ + ": list index " + std::to_string(index) + " out of bounds");
  if (checked_[index] == checked) return;
  checked_[index] = checked;
  for (auto& [id, o] : std::map<int, Observer>(observers_)) o(*this, "Checked");
}

bool Component::item_selected(std::size_t index) const { return index < selected_.size() && selected_[index]; }

void Component::set_item_selected(std::size_t index, bool selected) {
  if (index >= selected_.size()) throw PropertyError(name_ + ": list index " + std::to_string(index) + " out of bounds");
  if (selected_[index] == selected) return;
  selected_[index] = selected;
  for (auto& [id, o] : std::map<int, Observer>(observers_)) o(*this, "Selected");
}

std::string Component::event_method(std::string_view event) const {
  def(event, PropertyKind::Event);
  return *get(event);
}

void Component::set_handler(std::string_view event, Handler handler) {
  const PropertyDef& d = def(event, PropertyKind::Event);
  if (handler) handlers_[d.name] = std::move(handler);
  else handlers_.erase(d.name);
  handler_changed(d.name);
}

bool Component::has_handler(std::string_view event) const { return handlers_.find(event) != handlers_.end(); }

bool Component::fire(std::string_view event) {
  auto it = handlers_.find(event);
  if (it == handlers_.end()) return false;
  Handler h = it->second;  // the handler may detach itself
  h(*this);
  return true;
}

int Component::add_observer(Observer observer) {
  int id = next_observer_++;
  observers_[id] = std::move(observer);
  return id;
}

void Component::remove_observer(int id) { observers_.erase(id); }

void Component::notify(const PropertyDef& d) {
  changed(d);
  auto copy = observers_;  // an observer may remove itself
  for (auto& [id, o] : copy) o(*this, d.name);
}

FormFrame form_frame(std::string_view border_style) {
  if (iequals(border_style, "bsNone")) return {0, 0};
  if (iequals(border_style, "bsSizeable")) return {8, 30};
  if (iequals(border_style, "bsToolWindow")) return {6, 24};
  if (iequals(border_style, "bsSizeToolWin")) return {8, 26};
  return {6, 28};  // bsSingle, bsDialog
}

// A form keeps its outer size and its client size consistent, as the class library does: setting one sets the
// other through the frame of the border style, and a new border style keeps the client size once one was set.
void Component::keep_form_sizes(const PropertyDef& d) {
  if (syncing_sizes_) return;
  const bool client_w = iequals(d.name, "ClientWidth"), client_h = iequals(d.name, "ClientHeight");
  const bool outer_w = iequals(d.name, "Width"), outer_h = iequals(d.name, "Height");
  const bool border = iequals(d.name, "BorderStyle");
  if (!client_w && !client_h && !outer_w && !outer_h && !border) return;
  const FormFrame frame = form_frame(text("BorderStyle"));
  syncing_sizes_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{syncing_sizes_};
  const bool client_known = values_.count("ClientWidth") || values_.count("ClientHeight");
  if (client_w || (border && client_known)) set_integer("Width", integer("ClientWidth") + frame.width);
  if (client_h || (border && client_known)) set_integer("Height", integer("ClientHeight") + frame.height);
  if (outer_w || (border && !client_known)) set_integer("ClientWidth", integer("Width") - frame.width);
  if (outer_h || (border && !client_known)) set_integer("ClientHeight", integer("Height") - frame.height);
}

void Component::changed(const PropertyDef& d) {
  if (info_->behaviour() == ClassBehaviour::Form) keep_form_sizes(d);
  // Checking a radio button clears the other radio buttons of the same parent.
  if (info_->behaviour() == ClassBehaviour::RadioButton && iequals(d.name, "Checked") && boolean("Checked") &&
      owner_) {
    for (Component* c : owner_->components())
      if (c != this && c->parent_ == parent_ && c->info_->behaviour() == ClassBehaviour::RadioButton &&
          c->boolean("Checked"))
        c->set_boolean("Checked", false);
  }
}

void Component::handler_changed(std::string_view) {}

Timer::Timer(const ClassInfo& info, std::string name, Component* owner, TimerService* service)
    : Component(info, std::move(name), owner), service_(service) {}

Timer::~Timer() {
  if (id_ && service_) service_->stop(id_);
}

void Timer::changed(const PropertyDef& d) {
  Component::changed(d);
  if (iequals(d.name, "Enabled") || iequals(d.name, "Interval")) update();
}

void Timer::handler_changed(std::string_view event) {
  if (iequals(event, "OnTimer")) update();
}

void Timer::update() {
  if (id_ && service_) service_->stop(id_);
  id_ = 0;
  std::int64_t interval = integer("Interval");
  if (!service_ || !boolean("Enabled") || interval <= 0 || !has_handler("OnTimer")) return;
  std::uint32_t ms = interval > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(interval);
  id_ = service_->start(ms, [this] { fire("OnTimer"); });
}

std::unique_ptr<Component> create_component(const ClassInfo& info, std::string name, Component* owner,
                                            TimerService* timers) {
  if (info.behaviour() == ClassBehaviour::Timer) return std::make_unique<Timer>(info, std::move(name), owner, timers);
  return std::make_unique<Component>(info, std::move(name), owner);
}

}  // namespace platform::ui::forms
