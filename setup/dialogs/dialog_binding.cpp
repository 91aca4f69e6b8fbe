#include "setup/dialogs/dialog_binding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/system/file_utils.h"
#include "engine/variables/language_table.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/forms/control_classes.h"
#include "platform/ui/forms/fonts.h"
#include "platform/ui/forms/tree_node_data.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "setup/dialogs/control_conventions.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/dialog_files.h"
#include "setup/dialogs/dialog_texts.h"
#include "setup/dialogs/host_form.h"

namespace setup {

namespace texts = dialog_texts;
namespace pt = platform::text;
using platform::ui::forms::Component;

// ---- translation store ----

std::string FindLanguageText(const engine::TStringHashTable& table, const LanguageLists& languages,
                             const std::string& dialog, const std::string& control) {
  const std::size_t n = std::min({languages.dialogs.size(), languages.controls.size(), languages.texts.size()});
  for (std::size_t i = 0; i < n; ++i)
    if (pt::AnsiSameText(languages.dialogs[i], dialog) && pt::AnsiSameText(languages.controls[i], control))
      return languages.texts[i];
  return LookupTranslation(table, dialog, control);
}

void AddTranslation(engine::TStringHashTable& table, const LanguageLists& languages, const std::string& dialog,
                    const std::string& control, const std::string& text) {
  const std::string key = dialog + "." + control;
  if (table.ContainsKey(key)) return;
  std::string stored = text;
  if (!languages.language.empty()) {
    const std::string language_text = FindLanguageText(table, languages, dialog, control);
    if (!language_text.empty()) stored = language_text;
  }
  table.AddOrSetValue(key, stored);
}

std::string LookupTranslation(const engine::TStringHashTable& table, const std::string& dialog,
                              const std::string& control) {
  std::string text;
  if (!table.TryGetValue(dialog + "." + control, text)) text.clear();
  return text;
}

void AttachHostHandler(HostForm& host, TPoolTemplate& form, Component& control, const char* event, const char* method) {
  HostForm* h = &host;
  TPoolTemplate* f = &form;
  std::string name = method;
  control.set_handler(event, [h, f, name](Component& sender) { h->Run(*f, name, sender); });
}

void TranslateCaption(const engine::TStringHashTable& table, Component& control, const std::string& dialog) {
  if (!control.has_property("Caption")) return;
  const std::string text = engine::ExpandScriptVariables(LookupTranslation(table, dialog, control.name()));
  if (control.text("Caption") != text) control.set("Caption", text);
}

// ---- paths ----

void ExpandDesignedTreeNodes(TPoolTemplate& form, Component& tree) {
  for (const char* property : {"Items.NodeData", "Items.Data"}) {
    const platform::ui::forms::FormValue* stored = tree.raw(property);
    if (!stored || stored->kind != platform::ui::forms::FormValue::Kind::Binary) continue;
    const auto [design, first] = form.DesignedTreeNodes.try_emplace(&tree, *stored);
    std::vector<platform::ui::forms::DesignedTreeNode> nodes;
    try {
      nodes = platform::ui::forms::DecodeTreeNodeData(design->second.bytes);
    } catch (const platform::ui::forms::TreeNodeDataError&) {
      return;  // nodes that do not decode stay as designed (the screen shows none)
    }
    std::function<void(std::vector<platform::ui::forms::DesignedTreeNode>&)> expand = [&](auto& list) {
      for (auto& node : list) {
        node.text = engine::ExpandScriptVariables(node.text);
        expand(node.children);
      }
    };
    expand(nodes);
    tree.set_raw(property, platform::ui::forms::FormValue::of_binary(platform::ui::forms::EncodeTreeNodeData(nodes)));
    return;
  }
}

bool LooksLikeWindowsPath(const std::string& text) {
  if (text.rfind("\\\\", 0) == 0) return true;
  return text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

std::string NearestExistingFolder(std::string folder) {
  while (!folder.empty() && !engine::DirectoryExistsAnsi(folder)) {
    const std::string parent = engine::IncludeBackslash(engine::ExtractFilePath(engine::ExcludeBackslash(folder)));
    if (parent == folder || parent.empty() || parent == "\\") break;
    folder = parent;
  }
  return folder;
}

std::string MissingSupportFileText(const std::string& control_class, long long tag, const std::string& language) {
  const char* pattern = nullptr;
  if (control_class == "TMemo") pattern = tag == 1 ? texts::kReadmeTxtMissing : texts::kLicenseTxtMissing;
  else if (control_class == "TRichEdit") pattern = tag == 1 ? texts::kReadmeRtfMissing : texts::kLicenseRtfMissing;
  else if (control_class == "THTMLViewer") return texts::kIndexMissing;
  else return texts::kMovieMissing;
  std::string text = pattern;
  for (std::size_t p; (p = text.find("%1")) != std::string::npos;) text.replace(p, 2, language);
  return text;
}

namespace {

constexpr std::int64_t kEverythingRead = 2147483647;
constexpr std::int64_t kSupportTextLength = 1048576;

bool IsVerticalScroll(const std::string& scroll_bars) { return scroll_bars == "ssVertical" || scroll_bars == "ssBoth"; }

// One binding pass over a form.
class Binder {
 public:
  Binder(WizardDialogs& dialogs, engine::EngineContext& context, TPoolTemplate& form)
      : dialogs_(dialogs), context_(context), form_(form), host_(dialogs.Host()),
        languages_(dialogs.Languages()), dialog_(form.Form().hint()) {}

  void Bind() {
    target_ = NearestExistingFolder(engine::CollapseDoubledBackslashes(engine::ExpandScriptVariables(texts::kTargetDirReference)));
    host_.BindingInProgress = true;
    for (Component* c : Listed()) BindOne(*c);
    UpdateDialogInfoTexts(form_);
    ApplyDialogConditions(form_);
    host_.BindingInProgress = false;
    for (Component* c : remembered_) {
      if (c->is("TTreeView")) {
        host_.Run(form_, "TreeView1Change", *c);
      } else {
        host_.Run(form_, "CheckListBox1Click", *c);
        if (c->tag() == 1 || !c->hint().empty()) host_.Run(form_, "CheckListBox1ClickCheck", *c);
      }
    }
  }

  void Unbind() {
    host_.BindingInProgress = true;
    for (Component* c : Listed()) UnbindOne(*c);
    UpdateDialogInfoTexts(form_);
    ApplyDialogConditions(form_);
    host_.BindingInProgress = false;
  }

 private:
  std::vector<Component*> Listed() {
    std::vector<Component*> list;
    for (Component* c : form_.Components())
      if (!pt::AnsiSameText(c->name(), texts::kSkipComponent)) list.push_back(c);
    list.push_back(&form_.Form());
    return list;
  }

  void Attach(Component& c, const char* event, const char* method) { AttachHostHandler(host_, form_, c, event, method); }

  static void SelectionStaysVisible(Component& c) { c.set_boolean("HideSelection", false); }

  bool Bound(const Component& c, std::string& v) const {
    if (!c.has_property("Hint")) return false;
    const std::string hint = c.hint();
    if (hint.empty() || engine::GetVariableValueOrMissing(hint) == texts::kMissingVariable) return false;
    v = engine::GetExpandedVariable(hint);
    return true;
  }

  // Caption (or another text property) translated: stored once, then expanded afresh.
  void Translate(Component& c, const char* property = "Caption") {
    AddTranslation(dialogs_.TranslationTable, languages_, dialog_, c.name(), c.text(property));
    std::string text = LookupTranslation(dialogs_.TranslationTable, dialog_, c.name());
    if (!languages_.language.empty()) text = FindLanguageText(dialogs_.TranslationTable, languages_, dialog_, c.name());
    c.set(property, engine::ExpandScriptVariables(text));
  }
  // Steps 1 and 2 of the translation: the stored text.
  std::string StoredText(Component& c, const std::string& current) {
    AddTranslation(dialogs_.TranslationTable, languages_, dialog_, c.name(), current);
    return LookupTranslation(dialogs_.TranslationTable, dialog_, c.name());
  }

  void TranslateItems(Component& c) {
    Translate(c, "Items");
    std::vector<std::string> items = c.strings("Items");
    items.erase(std::remove(items.begin(), items.end(), std::string()), items.end());
    c.set_strings("Items", std::move(items));
  }

  static std::int64_t ClampedProgress(const std::string& text) {
    const auto value = pt::TryStrToInt(text);
    if (!value) return 100;
    return std::clamp<std::int64_t>(*value, 0, 100);
  }

  void ShowFolder(Component& c, const char* property, const std::string& folder) {
    if (!folder.empty() && engine::DirectoryExistsAnsi(folder)) c.set(property, engine::ExcludeBackslash(folder));
  }
  static std::string FolderPart(const std::string& path) { return engine::ExtractFilePath(path); }

  void BindOne(Component& c) {
    std::string v;
    const bool bound = Bound(c, v);
    const std::int64_t tag = c.has_property("Tag") ? c.tag() : 0;

    if (&c == &form_.Form()) return BindForm(c);
    if (c.is("TFileListBox")) {
      Attach(c, "OnChange", "FileListBox1Change");
      if (bound) ShowFolder(c, "Directory", FolderPart(v));
      if (tag == 1) ShowFolder(c, "Directory", target_);
    }
    if (c.is("TPTShellList")) {
      SelectionStaysVisible(c);
      Attach(c, "OnChange", "PTShellList1Change");
      Attach(c, "OnFolderChanged", "PTShellList1FolderChanged");
      if (bound) ShowFolder(c, "Path", FolderPart(v));
      if (tag == 1) ShowFolder(c, "Path", target_);
    }
    if (c.is("TDirectoryListBox")) {
      Attach(c, "OnChange", "DirectoryListBox1Change");
      if (bound) ShowFolder(c, "Directory", v);
      if (tag == 1) ShowFolder(c, "Directory", engine::DirectoryExistsAnsi(target_) ? target_ : FolderPart(target_));
    }
    if (c.is("TPTShellTree")) {
      SelectionStaysVisible(c);
      Attach(c, "OnChange", "PTShellTree1Change");
      if (bound) ShowFolder(c, "Path", v);
      if (tag == 1) ShowFolder(c, "Path", engine::DirectoryExistsAnsi(target_) ? target_ : FolderPart(target_));
    }
    if (c.is("TDriveComboBox")) {
      Attach(c, "OnChange", "DriveComboBox1Change");
      if (bound && !v.empty() && engine::DirectoryExistsAnsi(v.substr(0, 1) + ":\\")) c.set("Drive", v.substr(0, 1));
      if (tag == 1 && !target_.empty() && engine::DirectoryExistsAnsi(target_)) c.set("Drive", target_.substr(0, 1));
    }
    if (c.is("TPTShellCombo")) {
      Attach(c, "OnChange", "PTShellCombo1Change");
      if (bound) ShowFolder(c, "Path", v);
      if (tag == 1) ShowFolder(c, "Path", target_);
    }
    if (c.is("TLabel")) {
      Attach(c, "OnClick", "Label1Click");
      Translate(c);
    }
    if (c.is("TGlowLabel")) {
      Translate(c);
      if (tag == 1) c.set("Caption", engine::ExpandScriptVariables(texts::kProgressTextReference));
      // Without themes (or before Windows Vista) there is no glow: a bold font stands out instead.
      const platform::machine::Profile profile = platform::machine::currentProfile();
      if ((!profile.themes || profile.os.major < 6) && c.boolean("Glow")) {
        std::string style = c.text("Font.Style");
        if (style.find("fsBold") == std::string::npos) {
          // The label's font becomes its own (the one it shows, made bold), as a changed font does.
          platform::ui::forms::TakeOwnFont(c);
          style = c.text("Font.Style");
          c.set("Font.Style", style == "[]" ? "[fsBold]" : style.substr(0, style.size() - 1) + ",fsBold]");
        }
      }
    }
    if (c.is("TPanel") || c.is("TGroupBox")) Translate(c);
    if (c.is("TStaticText")) {
      Translate(c);
      if (tag == 1) c.set("Caption", engine::ExpandScriptVariables(texts::kProgressTextReference));
    }
    if (c.is("TProgressBar") && tag == 1) {
      const std::string progress = engine::ExpandScriptVariables(texts::kProgressReference);
      if (!progress.empty()) c.set_integer("Position", ClampedProgress(progress));
    }
    if (c.is("TGauge") && tag == 1 && engine::ScriptVariableExists(texts::kProgressVariable))
      c.set_integer("Progress", ClampedProgress(engine::GetScriptVariable(texts::kProgressVariable)));
    if (c.is("TTrackBar")) {
      Attach(c, "OnChange", "TrackBar1Change");
      if (bound) {
        const auto position = pt::TryStrToInt(v);
        if (!position) throw engine::EConvertError("'" + v + "' is not a valid integer value");
        c.set_integer("Position", *position);
      }
    }
    if (c.is("TButton") && !c.is("TAeroButton")) {
      Attach(c, "OnClick", c.is("TBitBtn") ? "BitBtn1Click" : "Button1Click");
      Translate(c);
    }
    if (c.is("TAeroButton")) {
      Attach(c, "OnClick", "AeroButton1Click");
      Translate(c);
    }
    // A TAeroBackButton is a TAeroPngButton: its own handler would be replaced by this one at once.
    if (c.is("TAeroPngButton")) Attach(c, "OnClick", "AeroPngButton1Click");
    if (c.is("TRzBmpButton")) {
      Attach(c, "OnClick", "Button1Click");
      Translate(c);
    }
    if (c.is("TTabSheet")) Translate(c);
    if (c.is("TSpeedButton")) {
      Attach(c, "OnClick", "SpeedButton1Click");
      Translate(c);
    }
    if (c.is("TImage")) {
      Attach(c, "OnClick", "Image1Click");
      LoadPicture(c);
    }
    if (c.is("TShape")) Attach(c, "OnMouseUp", "Shape1MouseUp");
    if (c.is("TMemo") || c.is("TRichEdit")) BindMemo(c, bound, v);
    if (c.is("TRzCheckBox") || c.is("TRzRadioButton")) {
      c.set_boolean("WordWrap", false);
      Attach(c, "OnClick", c.is("TRzCheckBox") ? "CheckBox1Click" : "RadioButton1Click");
      if (bound) c.set_boolean("Checked", engine::ScriptTextToBool(v));
      Translate(c);
    }
    if (c.is("TListBox")) {
      TranslateItems(c);
      Attach(c, "OnClick", "ListBox1Click");
      if (bound) {
        const auto& items = c.strings("Items");
        for (std::size_t i = 0; i < items.size(); ++i)
          if (pt::AnsiSameText(items[i], v)) {
            c.set_integer("ItemIndex", static_cast<std::int64_t>(i));
            break;
          }
      }
    }
    if (c.is("THTMLViewer")) {
      Attach(c, "OnMetaRefresh", "htmlLite1MetaRefresh");
      Attach(c, "OnHotSpotClick", "htmlLite1HotSpotClick");
      if (tag == 1) LoadPage(c);
    }
    if (c.is("TFlashFrame") && tag == 1) {
      const std::string movie = FirstExisting({"movie." + Language() + ".swf", "movie.swf"});
      if (movie.empty()) {
        c.set("Caption", MissingSupportFileText("TFlashFrame", 1, Language()));
      } else {
        FlashPlayerFactory players = host_.Options().flash_players;
        if (!players)
          players = [&dialogs = dialogs_, &form = form_](Component& frame) {
            return dialogs.Screen().CreateFlashPlayer(form, frame);
          };
        auto frame = std::make_unique<TFlashFrame>(c, engine::IncludeBackslash(dialogs_.DialogFolder) + "flash.ocx",
                                                   std::move(players));
        if (frame->LoadMovie(movie, context_.language().Message(texts::kUnableToPlayFlash))) frame->PlayMovie();
        form_.FlashFrames[&c] = std::move(frame);
      }
    }
    if (c.is("TAnimate")) {
      try {
        c.set_boolean("Active", true);
      } catch (const std::exception&) {
      }
    }
    if (c.is("TTreeView")) {
      ExpandDesignedTreeNodes(form_, c);
      SelectionStaysVisible(c);
      Attach(c, "OnChange", "TreeView1Change");
      c.set_boolean("ReadOnly", true);
      if (tag == 1) {
        if (host_.Options().features.fill_tree) host_.Options().features.fill_tree(form_, c);
        Attach(c, "OnMouseUp", "TreeView1MouseUp");
        Attach(c, "OnKeyUp", "TreeView1KeyUp");
      }
      remembered_.push_back(&c);
    }
    if (c.is("TCheckListBox")) {
      TranslateItems(c);
      Attach(c, "OnClick", "CheckListBox1Click");
      if (bound) {
        const std::vector<std::string> lines = SplitText(engine::DecodeNewlineToken(v));
        const auto& items = c.strings("Items");
        for (std::size_t i = 0; i < items.size(); ++i)
          if (std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return pt::AnsiSameText(l, items[i]); }))
            c.set_item_checked(i, true);
      }
      if (tag == 1) {
        Attach(c, "OnClickCheck", "CheckListBox1ClickCheck");
        if (host_.Options().features.fill_check_list) host_.Options().features.fill_check_list(c);
      } else if (!c.hint().empty()) {
        Attach(c, "OnClickCheck", "CheckListBox1ClickCheck");
      }
      remembered_.push_back(&c);
    }
    if (c.is("TComboBox")) {
      TranslateItems(c);
      Attach(c, "OnChange", "ComboBox1Change");
      if (!c.hint().empty()) {
        Attach(c, "OnClick", "ComboBox1Click");
        if (bound) {
          if (c.text("Style") == "csDropDownList") {
            const auto& items = c.strings("Items");
            for (std::size_t i = 0; i < items.size(); ++i)
              if (pt::AnsiSameText(items[i], v)) {
                c.set_integer("ItemIndex", static_cast<std::int64_t>(i));
                c.set("Text", items[i]);
                break;
              }
          } else {
            c.set("Text", v);
          }
        }
      }
    }
    if (c.is("TEdit") || c.is("TMaskEdit")) BindEdit(c, bound, v, tag);
  }

  void BindForm(Component& form) {
    const std::string hint = form.hint();
    AddTranslation(dialogs_.TranslationTable, languages_, hint, hint, form.text("Caption"));
    std::string caption = LookupTranslation(dialogs_.TranslationTable, hint, hint);
    if (!languages_.language.empty()) caption = FindLanguageText(dialogs_.TranslationTable, languages_, hint, hint);
    caption = engine::ExpandScriptVariables(caption);
    const std::string suffix = engine::GetWizardCaptionSuffix(context_.language().Message(texts::kProductWizard));
    const std::size_t at = caption.find(suffix);
    if (context_.OwnLogo) {
      if (at != std::string::npos) caption.erase(at, suffix.size());
    } else if (at == std::string::npos) {
      caption += suffix;
    }
    form.set("Caption", caption);
    if (form.boolean("GlassFrame.Enabled")) AdaptGlass(form);
  }

  // The glass frame where the system has no glass to give: Vista and later with themes but no composition get a
  // sizeable border that refuses sizing (10 pixels more each way), the margins scaled and a one-pixel line under
  // the band; older systems or no themes a button-face form where it was white, and a grey line.
  void AdaptGlass(Component& form) {
    const platform::machine::Profile profile = platform::machine::currentProfile();
    const bool vista = profile.os.platformId == 2 && profile.os.major >= 6;
    const std::int64_t top = form.integer("GlassFrame.Top");
    std::int64_t line = -1;
    if (vista && profile.themes && !profile.composition) {
      if (form.text("BorderStyle") == "bsSingle" && top > 0) {
        form.clear_handler("OnCanResize");
        form.set("BorderStyle", "bsSizeable");
        form.set_integer("Width", form.integer("Width") + 10);
        form.set_integer("Height", form.integer("Height") + 10);
        form.set("OnCanResize", "FormCanResize");
        Attach(form, "OnCanResize", "FormCanResize");
      }
      ScaleGlassMargins(form_);
      line = 14073769;  // blue 214, green 191, red 169
    } else if (!vista || !profile.themes) {
      if (form.color("Color") == 16777215) form.set("Color", "clBtnFace");
      line = 14671839;  // 223 each
    }
    const std::int64_t band = form.integer("GlassFrame.Top");
    if (line < 0 || form_.SmartShape || band == 0) return;
    const platform::ui::forms::ClassInfo* shape_class = platform::ui::forms::ClassRegistry::standard().find("TShape");
    auto& shape = form.adopt(platform::ui::forms::create_component(*shape_class, "VoskSmartShape", &form,
                                                                   form_.Services().timers));
    shape.set_parent(&form);
    shape.set_integer("Left", 0);
    shape.set_integer("Top", band);
    shape.set_integer("Width", form.integer("Width"));
    shape.set_integer("Height", 1);
    // A colour value as text: $00BBGGRR.
    char colour[12];
    std::snprintf(colour, sizeof colour, "$%08X", static_cast<unsigned>(line));
    shape.set("Pen.Color", colour);
    shape.set("Brush.Color", colour);
    form_.SmartShape = &shape;
  }

  void BindEdit(Component& c, bool bound, const std::string& v, std::int64_t tag) {
    const bool mask = c.is("TMaskEdit");
    if (mask) {
      Attach(c, "OnChange", "MaskEdit1Change");
      Attach(c, "OnKeyUp", "MaskEdit1KeyUp");
    } else {
      Attach(c, "OnChange", "Edit1Change");
    }
    std::string text = StoredText(c, c.text("Text"));
    if (!languages_.language.empty()) text = FindLanguageText(dialogs_.TranslationTable, languages_, dialog_, c.name());
    // Doubled backslashes are collapsed in paths only, so other values (patterns, escapes) show as stored.
    if (bound) text = mask || !LooksLikeWindowsPath(v) ? v : engine::CollapseDoubledBackslashes(v);
    if (text.empty() && tag >= 1 && tag <= 4) {
      text = engine::ExpandScriptVariables(texts::kEditTagDefaults[tag - 1]);
      if (!mask) text = engine::CollapseDoubledBackslashes(text);
    }
    c.set("Text", text);
  }

  void BindMemo(Component& c, bool bound, const std::string& v) {
    const bool rich = c.is("TRichEdit");
    if (rich) c.set("ScrollBars", "ssBoth");
    std::string text = engine::DecodeNewlineToken(StoredText(c, JoinText(c.strings("Lines"))));
    const bool read_only = c.hint().empty();
    c.set_boolean("ReadOnly", read_only);
    if (!read_only) Attach(c, "OnChange", rich ? "RichEdit1Change" : "Memo1Change");
    const std::int64_t tag = c.tag();
    if ((tag == 1 || tag == 2) && c.integer("MaxLength") < kSupportTextLength) c.set_integer("MaxLength", kSupportTextLength);
    if (bound) text = engine::DecodeNewlineToken(LooksLikeWindowsPath(v) ? engine::CollapseDoubledBackslashes(v) : v);
    else if (read_only) text = engine::DecodeNewlineToken(engine::ExpandScriptVariables(text));
    c.set_strings("Lines", SplitText(text));
    if (tag == 1 || tag == 2) LoadSupportText(c, rich, tag);
    if (!rich) AutoScrollBars(c);
    if (read_only) {
      Component*& hooked = rich ? form_.HookedRichEdit : form_.HookedMemo;
      std::string& hooked_name = rich ? form_.HookedRichEditName : form_.HookedMemoName;
      if (!hooked) {
        hooked = &c;
        hooked_name = c.name();
        // Without a vertical scroll bar everything is in view: the text counts as read.
        if (!IsVerticalScroll(c.text("ScrollBars"))) c.set_integer("MaxLength", kEverythingRead);
      }
    }
  }

  std::string Language() const { return languages_.language; }

  std::string FirstExisting(std::initializer_list<std::string> names) const {
    const std::string folder = engine::IncludeBackslash(dialogs_.DialogFolder);
    for (const std::string& name : names)
      if (engine::FileExistsAnsi(folder + name)) return folder + name;
    return {};
  }

  void LoadSupportText(Component& c, bool rich, std::int64_t tag) {
    const std::string base = tag == 1 ? "readme." : "license.";
    const std::string lang = Language();
    const std::string file = rich ? FirstExisting({base + lang + ".rtf", base + "rtf", base + lang + ".txt", base + "txt"})
                                  : FirstExisting({base + lang + ".txt", base + "txt"});
    if (file.empty()) {
      c.set_strings("Lines", SplitText(MissingSupportFileText(c.class_name() == "TRichEdit" || rich ? "TRichEdit" : "TMemo",
                                                              tag, lang)));
      return;
    }
    try {
      c.set_strings("Lines", ReadStringListFile(file));
    } catch (const std::exception&) {
      c.set_strings("Lines", SplitText(MissingSupportFileText(rich ? "TRichEdit" : "TMemo", tag, lang)));
    }
  }

  void LoadPage(Component& viewer) {
    const std::string page = FirstExisting({"index." + Language() + ".htm", "index.htm"});
    DialogScreen& screen = dialogs_.Screen();
    if (page.empty() || !screen.LoadHtmlFile(form_, viewer, page))
      screen.SetHtml(form_, viewer, texts::kIndexMissing, engine::IncludeBackslash(dialogs_.DialogFolder));
  }

  void LoadPicture(Component& image) {
    const std::string file = engine::ExpandScriptVariables("$" + image.name() + "$");
    if (file.empty() || !engine::FileExistsAnsi(file)) return;
    try {
      if (auto host = platform::machine::resolveWindowsPath(file))
        image.set_picture("Picture", platform::ui::forms::Picture::from_file(*host));
    } catch (const std::exception&) {
      // An unreadable picture leaves the designed one.
    }
  }

  // Scroll bars as the text needs them: horizontal for a line wider than the memo (without word wrap), vertical
  // for more lines than fit.
  void AutoScrollBars(Component& memo) {
    double w = 0, h = 0;
    if (auto metrics = dialogs_.Screen().FontMetrics(form_, memo)) {
      w = metrics->first;
      h = metrics->second;
    } else {
      const double height = static_cast<double>(std::llabs(memo.integer("Font.Height")));
      w = height * 0.55;
      h = height * 1.25;
    }
    const auto& lines = memo.strings("Lines");
    const bool wrap = memo.boolean("WordWrap");
    std::size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    const double needed_width = std::trunc(static_cast<double>(longest) * w) + 1;
    const double needed_height = std::trunc(static_cast<double>(lines.size()) * h);
    constexpr int kBorders = 4, kBar = 17;
    const double client_width = static_cast<double>(memo.integer("Width") - kBorders - kBar);
    const double client_height = static_cast<double>(memo.integer("Height") - kBorders - kBar);
    std::string bars = memo.text("ScrollBars");
    if (!wrap) {
      if (bars == "ssNone" && needed_width >= client_width) bars = "ssHorizontal";
      else if (bars == "ssVertical" && needed_width >= client_width) bars = "ssBoth";
    }
    if (bars == "ssNone" && needed_height + 1 >= client_height) bars = "ssVertical";
    else if (bars == "ssHorizontal" && needed_height + 1 >= client_height) bars = "ssBoth";
    memo.set("ScrollBars", bars);
  }

  static std::string JoinText(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
  }
  static std::vector<std::string> SplitText(const std::string& text) {
    return SplitStringList(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  void UnbindOne(Component& c) {
    auto clear = [&](std::initializer_list<const char*> events) {
      for (const char* e : events)
        if (c.has_property(e)) c.clear_handler(e);
    };
    if (&c == &form_.Form()) return;
    if (c.is("TFileListBox") || c.is("TDirectoryListBox") || c.is("TPTShellTree") || c.is("TTrackBar") ||
        c.is("TDriveComboBox") || c.is("TPTShellCombo") || c.is("TComboBox") || c.is("TEdit"))
      clear({"OnChange"});
    if (c.is("TPTShellList")) clear({"OnChange", "OnFolderChanged"});
    // A dialog left on screen writes no variables: the combo's click and the check list's check go as well.
    if (c.is("TComboBox")) clear({"OnClick"});
    if (c.is("TCheckListBox")) clear({"OnClickCheck"});
    if (c.is("TLabel") || c.is("TGroupBox") || c.is("TButton") || c.is("TAeroPngButton") || c.is("TRzBmpButton") ||
        c.is("TSpeedButton") || c.is("TImage") || c.is("TRzCheckBox") || c.is("TRzRadioButton") || c.is("TListBox") ||
        c.is("TCheckListBox"))
      clear({"OnClick"});
    if (c.is("TShape")) clear({"OnMouseUp"});
    if (c.is("TFlashFrame")) form_.FlashFrames.erase(&c);  // stops and frees the player
    if (c.is("TMemo") || c.is("TRichEdit")) {
      clear({"OnChange"});
      const bool rich = c.is("TRichEdit");
      Component*& hooked = rich ? form_.HookedRichEdit : form_.HookedMemo;
      std::string& hooked_name = rich ? form_.HookedRichEditName : form_.HookedMemoName;
      if (c.boolean("ReadOnly") && hooked && pt::AnsiSameText(hooked_name, c.name())) {
        hooked = nullptr;
        hooked_name.clear();
      }
    }
    if (c.is("THTMLViewer")) clear({"OnMetaRefresh", "OnHotSpotClick"});
    if (c.is("TTreeView")) clear({"OnChange"});
    if (c.is("TMaskEdit")) clear({"OnChange", "OnKeyUp"});
  }

  WizardDialogs& dialogs_;
  engine::EngineContext& context_;
  TPoolTemplate& form_;
  HostForm& host_;
  const LanguageLists& languages_;
  std::string dialog_;
  std::string target_;
  std::vector<Component*> remembered_;
};

TPoolTemplate& RequireDialog(WizardDialogs& dialogs, const std::string& key) {
  TPoolTemplate* form = dialogs.FindDialog(key);
  if (!form) throw engine::EngineError("No dialog is loaded for the key " + key);
  return *form;
}

}  // namespace

void BindDialog(WizardDialogs& dialogs, engine::EngineContext& context, const std::string& key) {
  if (engine::IsSilentMode()) return;
  TPoolTemplate& form = RequireDialog(dialogs, key);
  Binder binder(dialogs, context, form);
  try {
    binder.Bind();
  } catch (...) {
    dialogs.Host().BindingInProgress = false;
    throw;
  }
}

void UnbindDialog(WizardDialogs& dialogs, engine::EngineContext& context, const std::string& key) {
  if (engine::IsSilentMode()) return;
  TPoolTemplate* form = dialogs.FindDialog(key);
  if (!form) return;
  dialogs.UnboundDialogHandle = form->Handle();
  Binder binder(dialogs, context, *form);
  binder.Unbind();
}

}  // namespace setup
