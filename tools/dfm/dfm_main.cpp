// dfm: converts form files between the binary and the text layout and shows their component tree.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "platform/text/ansi_codepage.h"
#include "platform/text/usage.h"
#include "platform/ui/forms/design_check.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/form_loader.h"

namespace forms = platform::ui::forms;

namespace {

constexpr const char* kUsage =
    "usage: dfm totext IN OUT          binary (or text) form file to the text layout\n"
    "       dfm tobinary [--raw] IN OUT  text (or binary) form file to the binary layout;\n"
    "                                   --raw leaves out the resource header\n"
    "       dfm tree IN                the component tree with classes and properties\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Windows-1252 text for the terminal, line breaks shown as escapes.
std::string shown(const std::string& ansi) {
  std::string out;
  for (char ch : platform::text::AnsiToUtf8(ansi)) {
    if (ch == '\r') out += "\\r";
    else if (ch == '\n') out += "\\n";
    else out += ch;
  }
  return out;
}

void print_tree(const forms::Component& c, int level) {
  std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  std::cout << indent << (c.name().empty() ? "(unnamed)" : c.name()) << ": " << c.class_name();
  if (c.parent()) std::cout << "  (parent " << c.parent()->name() << ")";
  std::cout << "\n";
  for (const forms::PropertyDef* d : c.class_info().all_properties()) {
    if (d->name == "Name") continue;
    std::string v = *c.get(d->name);
    bool set = v != d->default_text;
    if (d->kind == forms::PropertyKind::Strings) {
      const auto& lines = c.strings(d->name);
      if (lines.empty()) continue;
      std::cout << indent << "  " << d->name << " = (" << lines.size() << " lines)\n";
      for (const auto& l : lines) std::cout << indent << "    | " << shown(l) << "\n";
      continue;
    }
    if (d->kind == forms::PropertyKind::Picture || d->kind == forms::PropertyKind::Graphic) {
      const auto& p = c.picture(d->name);
      if (!p.empty()) std::cout << indent << "  " << d->name << " = " << p.graphic_class << ", " << p.data.size() << " bytes\n";
      continue;
    }
    if (d->kind == forms::PropertyKind::Raw) {
      if (c.raw(d->name)) std::cout << indent << "  " << d->name << " = (stored value)\n";
      continue;
    }
    if (set) std::cout << indent << "  " << d->name << " = " << shown(v) << "\n";
  }
}

int depth(const forms::Component& c) {
  int d = 1;
  for (const forms::Component* p = c.parent(); p && p->owner(); p = p->parent()) ++d;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  try {
    if (cmd == "totext" && argc == 4) {
      auto obj = forms::read_form_file(argv[2]);
      forms::write_file_atomically(argv[3], forms::write_text_form(obj));
      return 0;
    }
    if (cmd == "tobinary" && (argc == 4 || (argc == 5 && std::strcmp(argv[2], "--raw") == 0))) {
      bool raw = argc == 5;
      auto obj = forms::read_form_file(argv[raw ? 3 : 2]);
      // A wizard design that the dialog host would refuse, or whose properties it would skip, is not written.
      if (const auto problems = forms::check_dialog_design(obj); !problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "dfm: %s: %s\n", argv[raw ? 3 : 2], p.c_str());
        return 1;
      }
      auto bytes = forms::write_binary_form(obj, {.resource_header = !raw});
      forms::write_file_atomically(argv[raw ? 4 : 3], std::string(bytes.begin(), bytes.end()));
      return 0;
    }
    if (cmd == "tree" && argc == 3) {
      auto loaded = forms::load_form_file(argv[2]);
      if (loaded.root_class != loaded.form->class_name())
        std::cout << "(the file names the root class " << loaded.root_class << ")\n";
      print_tree(*loaded.form, 0);
      for (const forms::Component* c : loaded.form->components()) print_tree(*c, depth(*c));
      for (const auto& w : loaded.warnings) std::cerr << "warning: " << w << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dfm: %s\n", e.what());
    return 1;
  }
  return usage();
}
