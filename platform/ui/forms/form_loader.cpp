#include "platform/ui/forms/form_loader.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <cmath>
#include <cstdio>

#include "platform/text/ansi_codepage.h"
#include "platform/ui/forms/form_file.h"

namespace platform::ui::forms {

UnknownClassError::UnknownClassError(const std::string& class_name, const std::string& component)
    : std::runtime_error("class " + class_name + " not found" +
                         (component.empty() ? std::string() : " (component " + component + ")")),
      class_name_(class_name) {}

namespace {

const char* value_kind_name(FormValue::Kind k) {
  using K = FormValue::Kind;
  switch (k) {
    case K::List: return "a list";
    case K::Integer: return "an integer";
    case K::Extended:
    case K::Single:
    case K::Double: return "a number";
    case K::Currency: return "a currency value";
    case K::Date: return "a date";
    case K::String:
    case K::WString:
    case K::UTF8String: return "a string";
    case K::Ident: return "an identifier";
    case K::False:
    case K::True: return "a Boolean";
    case K::Binary: return "binary data";
    case K::Set: return "a set";
    case K::Nil: return "nil";
    case K::Collection: return "a collection";
  }
  return "a value";
}

bool as_ansi(const FormValue& v, std::string& out) {
  switch (v.kind) {
    case FormValue::Kind::String: out = v.text; return true;
    case FormValue::Kind::WString: out = platform::text::Utf16ToAnsi(v.wide); return true;
    case FormValue::Kind::UTF8String: out = platform::text::Utf8ToAnsi(v.text); return true;
    default: return false;
  }
}

std::string float_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

class Loader {
 public:
  Loader(const LoadOptions& o) : opt_(o), reg_(o.registry ? *o.registry : ClassRegistry::standard()) {}

  LoadedForm run(const FormObject& root) {
    LoadedForm out;
    out.root_class = root.class_name;
    const ClassInfo* info = reg_.find(root.class_name);
    if (info && !info->inherits_from("TForm"))
      throw FormError("root object " + root.name, "the root of a form file must be a form, not a " + root.class_name);
    if (!info) info = reg_.find("TForm");
    out.form = create_component(*info, root.name, nullptr, opt_.timers);
    form_ = out.form.get();
    apply(*form_, root);
    for (const auto& child : root.children) create(child, form_);
    check_references();
    out.warnings = std::move(warnings_);
    return out;
  }

 private:
  void warn(const Component& c, const std::string& what) {
    warnings_.push_back((c.name().empty() ? "(" + c.class_name() + ")" : c.name()) + ": " + what);
  }

  bool allowed(const std::string& class_name) const {
    if (!opt_.allowed_classes) return true;
    return std::any_of(opt_.allowed_classes->begin(), opt_.allowed_classes->end(),
                       [&](const std::string& n) { return iequals(n, class_name); });
  }

  void create(const FormObject& obj, Component* enclosing) {
    const ClassInfo* info = reg_.find(obj.class_name);
    if (!info || !allowed(obj.class_name)) throw UnknownClassError(obj.class_name, obj.name);
    if (!obj.name.empty() && (form_->find_component(obj.name) || iequals(form_->name(), obj.name)))
      throw FormError("object " + obj.name, "a component named " + obj.name + " already exists");
    Component& c = form_->adopt(create_component(*info, obj.name, form_, opt_.timers));
    if (info->is_control()) c.set_parent(enclosing);
    else if (enclosing != form_ && !enclosing->class_info().is_control()) c.set_parent(enclosing);
    apply(c, obj);
    for (const auto& child : obj.children) create(child, &c);
  }

  // Finds the definition for a stream property name: exact, else <Name>.Strings for string lists and
  // <Name>.Data for pictures.
  const PropertyDef* lookup(const Component& c, const std::string& stream_name) const {
    if (const PropertyDef* d = c.class_info().find(stream_name)) return d;
    auto strip = [&](const char* suffix, PropertyKind a, PropertyKind b) -> const PropertyDef* {
      std::size_t n = std::char_traits<char>::length(suffix);
      if (stream_name.size() <= n || !iequals(std::string_view(stream_name).substr(stream_name.size() - n), suffix))
        return nullptr;
      const PropertyDef* d = c.class_info().find(std::string_view(stream_name).substr(0, stream_name.size() - n));
      return d && (d->kind == a || d->kind == b) ? d : nullptr;
    };
    if (const PropertyDef* d = strip(".Strings", PropertyKind::Strings, PropertyKind::Strings)) return d;
    return strip(".Data", PropertyKind::Picture, PropertyKind::Graphic);
  }

  void apply(Component& c, const FormObject& obj) {
    for (const auto& p : obj.properties) {
      const PropertyDef* d = lookup(c, p.name);
      if (!d || iequals(p.name, "Name")) {
        warn(c, "unknown property " + p.name + " of " + c.class_name() + " skipped");
        continue;
      }
      try {
        if (!assign(c, *d, p.value))
          warn(c, p.name + " expects a " + kind_text(d->kind) + ", found " + value_kind_name(p.value.kind) +
                      "; skipped");
      } catch (const PropertyError& e) {
        warn(c, p.name + ": " + e.what() + "; skipped");
      }
    }
  }

  static std::string kind_text(PropertyKind k) {
    switch (k) {
      case PropertyKind::Boolean: return "Boolean";
      case PropertyKind::Integer: return "integer";
      case PropertyKind::Color: return "colour";
      case PropertyKind::Enum: return "identifier";
      case PropertyKind::Set: return "set";
      case PropertyKind::String: return "string";
      case PropertyKind::Strings: return "list of strings";
      case PropertyKind::Picture: return "picture";
      case PropertyKind::Graphic: return "graphic";
      case PropertyKind::Component: return "component name";
      case PropertyKind::Event: return "method name";
      case PropertyKind::Float: return "number";
      case PropertyKind::Raw: return "value";
    }
    return "value";
  }

  // Reads a picture's data: TPicture data starts with the graphic's class name; a TBitmap's own data starts
  // with its size.
  static bool graphic_bytes(const std::string& cls, std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (iequals(cls, "TBitmap")) {
      if (in.size() < 4) return false;
      std::size_t n = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::size_t>(in[3]) << 24);
      if (n > in.size() - 4) return false;
      out.assign(in.begin() + 4, in.begin() + 4 + static_cast<std::ptrdiff_t>(n));
      return true;
    }
    out.assign(in.begin(), in.end());
    return true;
  }

  bool assign(Component& c, const PropertyDef& d, const FormValue& v) {
    using K = FormValue::Kind;
    std::string s;
    switch (d.kind) {
      case PropertyKind::Boolean:
        if (v.kind != K::True && v.kind != K::False) return false;
        c.set(d.name, v.kind == K::True ? "True" : "False");
        return true;
      case PropertyKind::Integer:
        if (v.kind != K::Integer) return false;
        c.set(d.name, std::to_string(v.integer));
        return true;
      case PropertyKind::Color:
        if (v.kind == K::Integer) c.set(d.name, std::to_string(v.integer));
        else if (v.kind == K::Ident) c.set(d.name, v.text);
        else return false;
        return true;
      case PropertyKind::Enum:
        if (v.kind != K::Ident) return false;
        c.set(d.name, v.text);
        return true;
      case PropertyKind::Set: {
        if (v.kind != K::Set) return false;
        std::string t = "[";
        for (std::size_t i = 0; i < v.members.size(); ++i) t += (i ? "," : "") + v.members[i];
        c.set(d.name, t + "]");
        return true;
      }
      case PropertyKind::String:
        if (!as_ansi(v, s)) return false;
        c.set(d.name, s);
        return true;
      case PropertyKind::Strings: {
        if (v.kind != K::List) return false;
        std::vector<std::string> lines;
        for (const auto& item : v.items) {
          if (!as_ansi(item, s)) return false;
          lines.push_back(s);
        }
        c.set_strings(d.name, std::move(lines));
        return true;
      }
      case PropertyKind::Picture:
      case PropertyKind::Graphic: {
        if (v.kind != K::Binary) return false;
        Picture pic;
        std::span<const std::uint8_t> data(v.bytes);
        if (d.kind == PropertyKind::Picture) {
          if (data.empty()) {
            c.set_picture(d.name, pic);
            return true;
          }
          std::size_t n = data[0];
          if (n == 0 || n + 1 > data.size()) throw PropertyError("picture data without a graphic class name");
          pic.graphic_class.assign(reinterpret_cast<const char*>(data.data() + 1), n);
          data = data.subspan(n + 1);
        } else {
          pic.graphic_class = d.graphic_class;
        }
        if (!graphic_bytes(pic.graphic_class, data, pic.data))
          throw PropertyError("bitmap data shorter than its stated size");
        if (pic.data.empty()) pic.graphic_class.clear();
        c.set_picture(d.name, std::move(pic));
        return true;
      }
      case PropertyKind::Component:
      case PropertyKind::Event:
        if (v.kind == K::Nil) {
          c.set(d.name, "");
          return true;
        }
        if (v.kind != K::Ident) return false;
        c.set(d.name, v.text);
        return true;
      case PropertyKind::Float:
        switch (v.kind) {
          case K::Integer: c.set(d.name, std::to_string(v.integer)); return true;
          case K::Extended: c.set(d.name, float_text(static_cast<double>(v.extended_value()))); return true;
          case K::Double: c.set(d.name, float_text(v.real)); return true;
          case K::Single: c.set(d.name, float_text(v.single)); return true;
          default: return false;
        }
      case PropertyKind::Raw: c.set_raw(d.name, v); return true;
    }
    return false;
  }

  void check_references() {
    std::vector<Component*> all{form_};
    all.insert(all.end(), form_->components().begin(), form_->components().end());
    for (Component* c : all)
      for (const PropertyDef* d : c->class_info().all_properties())
        if (d->kind == PropertyKind::Component) {
          std::string target = *c->get(d->name);
          if (!target.empty() && !c->reference(d->name))
            warn(*c, d->name + " names " + target + ", which is no component of the form");
        }
  }

  const LoadOptions& opt_;
  const ClassRegistry& reg_;
  Component* form_ = nullptr;
  std::vector<std::string> warnings_;
};

}  // namespace

LoadedForm load_form(const FormObject& root, const LoadOptions& options) { return Loader(options).run(root); }

LoadedForm load_form_file(const std::filesystem::path& path, const LoadOptions& options) {
  return load_form(read_form_file(path), options);
}

}  // namespace platform::ui::forms
