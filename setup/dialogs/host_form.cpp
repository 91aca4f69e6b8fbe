#include "setup/dialogs/host_form.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "engine/engine_context.h"
#include "engine/system/file_utils.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/forms/edit_mask.h"
#include "platform/ui/forms/glass_frame.h"
#include "platform/ui/message_box.h"
#include "setup/dialogs/control_conventions.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/dialog_texts.h"

namespace setup {

namespace texts = dialog_texts;
namespace pt = platform::text;
using platform::ui::forms::Component;
namespace forms = platform::ui::forms;

namespace {

// A string list's text as a memo's window holds it: lines joined by CR LF.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Every item followed by the newline token.
std::string ItemsText(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + texts::kNewlineToken;
  return text;
}

std::int64_t IntegerOr(const Component& c, const char* property, std::int64_t fallback) {
  try {
    return c.integer(property);
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string SelectedItem(const Component& c) {
  const std::int64_t index = IntegerOr(c, "ItemIndex", -1);
  const auto& items = c.strings("Items");
  return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)] : "";
}

bool IsClickFamily(std::string_view method) {
  static constexpr std::string_view names[] = {
      "Button1Click", "AeroButton1Click", "AeroBackButton1Click", "AeroPngButton1Click", "RzBmpButton1Click",
      "BitBtn1Click", "SpeedButton1Click", "Label1Click", "GlowLabel1Click", "Image1Click", "Shape1MouseUp"};
  for (std::string_view n : names)
    if (pt::SameText(n, method)) return true;
  return false;
}

// Whether typing has reached the end of a mask edit (where the caret no longer selects a position to overwrite):
// every input position of the edit mask holds a character, or, without a mask, the maximum length is reached.
bool MaskFilled(const Component& edit) {
  const std::string text = edit.text("Text");
  const std::string mask = edit.text("EditMask");
  if (mask.empty()) {
    const std::int64_t max = IntegerOr(edit, "MaxLength", 0);
    return max != 0 && static_cast<std::int64_t>(text.size()) >= max;
  }
  // Every position of the mask is filled once the caret has passed the last one.
  const forms::EditMask parsed = forms::ParseEditMask(mask);
  const std::string shown = forms::EditTextOf(parsed, text);
  bool any = false;
  for (std::size_t i = 0; i < parsed.positions.size(); ++i) {
    if (!parsed.positions[i].kind) continue;
    any = true;
    if (shown[i] == parsed.blank) return false;
  }
  return any;
}

}  // namespace

HostForm::HostForm(WizardDialogs& dialogs, HostOptions options) : dialogs_(dialogs), options_(std::move(options)) {}

void HostForm::Write(const Component& sender, const std::string& value, const char* reason) {
  engine::SetScriptVariable(BoundVariableName(sender), value, reason);
}

bool HostForm::Confirm(const std::string& text) {
  engine::EngineContext* context = dialogs_.Context();
  if (!context) return false;
  return context->ShowMessage(text, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION |
                                        platform::ui::MB_DEFBUTTON2,
                              platform::ui::IDNO) == platform::ui::IDYES;
}

void HostForm::Run(TPoolTemplate& form, std::string_view method, Component& sender) {
  if (IsClickFamily(method)) return Click(form, sender);
  auto is = [&](std::string_view name) { return pt::SameText(method, name); };
  if (is("FormShow")) return FormShow(form);
  if (is("Timer1Timer")) return Timer1Timer(form, sender);
  if (is("MetaTimerTimer")) return MetaTimerTimer(form);
  // FormCreate ran at load time; destroy, paint and resizing have nothing to do without glass drawing here, and
  // FormCanResize refuses every size change because the window's size is fixed by the peer.
  if (is("FormCreate") || is("FormDestroy") || is("FormPaint") || is("FormCanResize") || is("FormCloseQuery") ||
      is("FormMouseDown"))
    return;
  if (BindingInProgress) return;

  if (is("Edit1Change")) {
    Write(sender, sender.text("Text"), "Edit1Change");
    UpdateDialogInfoTexts(form);
    RefreshBoundControls(form);
    ApplyDialogConditions(form);
    const std::int64_t max = IntegerOr(sender, "MaxLength", 0);
    if (max != 0 && static_cast<std::int64_t>(sender.text("Text").size()) >= max) MoveFocus(form, sender);
  } else if (is("MaskEdit1Change")) {
    Write(sender, sender.text("Text"), "MaskEdit1Change");
    UpdateDialogInfoTexts(form);
    RefreshBoundControls(form);
    ApplyDialogConditions(form);
  } else if (is("MaskEdit1KeyUp")) {
    if (MaskFilled(sender)) MoveFocus(form, sender);
  } else if (is("Memo1Change") || is("RichEdit1Change")) {
    Write(sender, engine::EncodeNewlineToken(JoinLines(sender.strings("Lines"))),
          is("Memo1Change") ? "Memo1Change" : "RichEdit1Change");
    UpdateDialogInfoTexts(form);
    ApplyDialogConditions(form);
  } else if (is("CheckBox1Click")) {
    Write(sender, engine::BoolToScriptText(sender.boolean("Checked")), "CheckBox1Click");
    ApplyDialogConditions(form);
  } else if (is("RadioButton1Click")) {
    for (Component* c : form.Components())
      if (c->is("TRzRadioButton") && !c->hint().empty())
        Write(*c, engine::BoolToScriptText(c->boolean("Checked")), "RadioButton1Click");
    ApplyDialogConditions(form);
  } else if (is("ListBox1Click")) {
    const auto& items = sender.strings("Items");
    std::vector<std::string> chosen;
    if (sender.boolean("MultiSelect")) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if (sender.item_selected(i)) chosen.push_back(items[i]);
    } else if (std::string item = SelectedItem(sender); IntegerOr(sender, "ItemIndex", -1) >= 0) {
      chosen.push_back(item);
    }
    Write(sender, ItemsText(chosen), "ListBox1Click");
    ApplyDialogConditions(form);
  } else if (is("ComboBox1Change") || is("ComboBox1Click")) {
    Write(sender, sender.text("Text"), is("ComboBox1Change") ? "ComboBox1Change" : "ComboBox1Click");
    ApplyDialogConditions(form);
  } else if (is("TrackBar1Change")) {
    Write(sender, std::to_string(sender.integer("Position")), "TrackBar1Change");
    ApplyDialogConditions(form);
  } else if (is("CheckListBox1Click")) {
    if (IntegerOr(sender, "ItemIndex", -1) >= 0 && sender.tag() == 1) {
      form.SelectedFeature = SelectedItem(sender);
      UpdateDialogInfoTexts(form);
    }
    ApplyDialogConditions(form);
  } else if (is("CheckListBox1ClickCheck")) {
    if (sender.tag() == 1) {
      if (options_.features.read_check_list) options_.features.read_check_list(sender);
      UpdateDialogInfoTexts(form);
    } else {
      const auto& items = sender.strings("Items");
      std::vector<std::string> ticked;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (sender.item_checked(i)) ticked.push_back(items[i]);
      Write(sender, ItemsText(ticked), "CheckListBox1ClickCheck");
    }
    ApplyDialogConditions(form);
  } else if (is("TreeView1MouseUp") || is("TreeView1KeyUp")) {
    // The feature menu opens for a release on the selected node's picture or for the context-menu key.
    constexpr int kContextMenuKey = 93;
    const bool mouse = is("TreeView1MouseUp");
    DialogScreen& screen = dialogs_.Screen();
    if (sender.tag() == 1 && options_.features.popup &&
        (mouse ? screen.MouseUpOnSelectedNodeImage(form, sender) : screen.KeyUpKey(form, sender) == kContextMenuKey)) {
      const FeatureMenu menu = screen.FeatureMenuOf(form, sender, mouse);
      options_.features.popup(form, sender, menu ? &menu : nullptr);
    }
  } else if (is("TreeView1Change")) {
    std::optional<std::pair<std::string, std::string>> node;
    FeatureTree* features = sender.tag() == 1 && options_.features.nodes ? options_.features.nodes(sender) : nullptr;
    if (features) {
      if (const FeatureNode* selected = features->Selected()) node.emplace(selected->text, FeatureTree::Path(*selected));
    } else {
      node = dialogs_.Screen().SelectedTreeNode(form, sender);
    }
    if (node) {
      Write(sender, node->first, "TreeView1Change");
      if (sender.tag() == 1) {
        form.SelectedFeature = node->second;
        UpdateDialogInfoTexts(form);
      }
    }
    ApplyDialogConditions(form);
  } else if (is("FileListBox1Change")) {
    const std::string item = SelectedItem(sender);
    const std::string path = item.empty() ? "" : engine::IncludeBackslash(sender.text("Directory")) + item;
    AfterFolderChange(form, sender, path, "FileListBox1Change", engine::ExtractFilePath(path));
  } else if (is("DirectoryListBox1Change")) {
    const std::string folder = sender.text("Directory");
    AfterFolderChange(form, sender, folder, "DirectoryListBox1Change", folder);
  } else if (is("DriveComboBox1Change")) {
    const std::string drive = sender.text("Drive");
    const std::string root = drive.empty() ? "" : drive.substr(0, 1) + ":\\";
    AfterFolderChange(form, sender, root, "DriveComboBox1Change", root);
  } else if (is("PTShellTree1Change") || is("PTShellCombo1Change")) {
    const std::string folder = sender.text("Path");
    AfterFolderChange(form, sender, folder, is("PTShellTree1Change") ? "PTShellTree1Change" : "PTShellCombo1Change",
                      folder);
  } else if (is("PTShellList1Change")) {
    const std::string path = dialogs_.Screen().ShellListSelection(form, sender);
    if (!path.empty() && !engine::DirectoryExistsAnsi(path))
      AfterFolderChange(form, sender, path, "PTShellList1Change", path);
  } else if (is("PTShellList1FolderChanged")) {
    const std::string folder = sender.text("Path");
    if (!folder.empty()) AfterFolderChange(form, sender, folder, "PTShellList1FolderChanged", folder);
  }
  // The HTML viewer's two events come from the screen (HotSpotClick, MetaRefresh): nothing to do for them here.
}

void HostForm::AfterFolderChange(TPoolTemplate& form, Component& sender, const std::string& value,
                                 const char* reason, const std::string& folder_for_edits) {
  Write(sender, value, reason);
  RefreshBoundControls(form);
  if (sender.tag() == 1) SetFolderEdits(form, folder_for_edits);
  ApplyDialogConditions(form);
}

void HostForm::Click(TPoolTemplate& form, Component& sender) {
  form.DialogResult = -1;
  if (BindingInProgress) return;
  const std::int64_t tag = sender.tag();
  auto browse = [&](std::string& folder) {
    engine::SetTaskbarProgressState(true, false, false);
    const bool chosen = engine::BrowseForFolder("", u"", folder, form.Handle()) && !folder.empty();
    engine::SetTaskbarProgressState(false, false, false);
    return chosen;
  };
  switch (static_cast<ClickRole>(tag)) {
    case ClickRole::Next: form.DialogResult = engine::kDialogNext; break;
    case ClickRole::Back: form.DialogResult = engine::kDialogBack; break;
    case ClickRole::Cancel: {
      engine::SetTaskbarProgressState(true, false, false);
      engine::EngineContext* context = dialogs_.Context();
      const std::string question = context ? context->language().Message(texts::kCancelQuestion)
                                            : std::string(texts::kCancelQuestion);
      if (Confirm(question)) {
        engine::UpdateScriptVariable(texts::kCancelledVariable, texts::kCancelledTrue, texts::kReasonShowDesign);
        sender.set_boolean("Enabled", false);
        form.DialogResult = engine::kDialogCancel;
      }
      engine::SetTaskbarProgressState(false, false, false);
      break;
    }
    case ClickRole::BrowseFolderEdits: {
      std::string folder;
      if (browse(folder)) SetFolderEdits(form, folder);
      break;
    }
    case ClickRole::CustomEnd:
      form.DialogResult = engine::kDialogCustom;
      form.ResultControlName = sender.name();
      break;
    case ClickRole::BrowseCustomFolder: {
      std::string folder;
      if (browse(folder)) SetCustomDirectoryEditText(form, folder, sender.name());
      break;
    }
  }
  ApplyDialogConditions(form);
}

// The browsed folder replaces the existing part of the target folder; a folder that is the start of TARGETDIR
// (up to a backslash) leaves TARGETDIR as it is.
void HostForm::SetFolderEdits(TPoolTemplate& form, const std::string& folder) {
  std::string text = DefaultTargetFolder.empty() ? folder : DefaultTargetFolder;
  if (folder.empty()) {
    text.clear();
  } else {
    const std::string lower_folder = pt::AnsiLowerCase(folder), lower_text = pt::AnsiLowerCase(text);
    const bool prefix = lower_text.compare(0, lower_folder.size(), lower_folder) == 0 &&
                        (lower_text.size() == lower_folder.size() || lower_folder.back() == '\\' ||
                         lower_text[lower_folder.size()] == '\\');
    if (!prefix) text = engine::IncludeBackslash(folder) + TargetSubFolder;
  }
  for (Component* c : form.Components()) {
    if (!c->is("TEdit") || c->tag() != kTargetFolderEditTag) continue;
    c->set("Text", text);
    Run(form, "Edit1Change", *c);
  }
  UpdateDialogInfoTexts(form);
  ApplyDialogConditions(form);
}

void HostForm::SetCustomDirectoryEditText(TPoolTemplate& form, const std::string& folder,
                                          const std::string& variable) {
  engine::SetScriptVariable(pt::AnsiUpperCase(variable), engine::IncludeBackslash(folder),
                            texts::kReasonCustomDirectory);
  UpdateDialogInfoTexts(form);
  RefreshBoundControls(form);
  ApplyDialogConditions(form);
}

void HostForm::RefreshBoundControls(TPoolTemplate& form) {
  const bool previous = BindingInProgress;
  BindingInProgress = true;
  for (Component* c : form.Components()) {
    try {
      if (!c->has_property("Tag") || c->tag() != kLiveBoundTag) continue;
      const std::string v = engine::ExpandPathVariables(engine::GetScriptVariable(c->hint()));
      if (c->is("TEdit") || c->is("TMaskEdit")) {
        c->set("Text", v);
      } else if (c->is("TFileListBox")) {
        if (engine::FileExistsAnsi(v)) c->set("Directory", engine::ExcludeBackslash(engine::ExtractFilePath(v)));
        else if (engine::DirectoryExistsAnsi(v)) c->set("Directory", v);
      } else if (c->is("TDirectoryListBox")) {
        if (engine::DirectoryExistsAnsi(v)) c->set("Directory", v);
      } else if (c->is("TDriveComboBox")) {
        if (!v.empty() && engine::DirectoryExistsAnsi(v.substr(0, 1) + ":\\")) c->set("Drive", v.substr(0, 1));
      } else if (c->is("TPTShellTree") || c->is("TPTShellList") || c->is("TPTShellCombo")) {
        if (engine::DirectoryExistsAnsi(v)) c->set("Path", v);
      }
    } catch (const std::exception&) {
      // A control that refuses its value keeps what it shows; the next one is handled.
    }
  }
  BindingInProgress = previous;
}

void HostForm::MoveFocus(TPoolTemplate& form, Component& sender) {
  const std::int64_t next = IntegerOr(sender, "TabOrder", -1) + 1;
  for (Component* c : form.Form().controls()) {
    try {
      if (c->has_property("TabOrder") && c->integer("TabOrder") == next) dialogs_.Screen().SetFocus(form, *c);
    } catch (const std::exception&) {
    }
  }
}

void HostForm::FormShow(TPoolTemplate& form) {
  DefaultTargetFolder = engine::ScriptVariableExists(texts::kTargetDirVariable)
                            ? engine::ExpandPathVariables(engine::GetScriptVariable(texts::kTargetDirVariable))
                            : "";
  TargetSubFolder.clear();
  const std::string nearest = NearestExistingFolder(DefaultTargetFolder);
  if (!nearest.empty()) {
    const std::size_t known = engine::IncludeBackslash(nearest).size();
    TargetSubFolder = DefaultTargetFolder.size() > known ? DefaultTargetFolder.substr(known) : "";
  }
  ScaleGlassMargins(form);
  // A glass band that reaches the title bar: on Vista and later with themes the title bar draws no caption
  // text and no icon over it.
  const Component& f = form.Form();
  const platform::machine::Profile profile = platform::machine::currentProfile();
  const bool vista = profile.os.platformId == 2 && profile.os.major >= 6;
  if (vista && profile.themes && f.boolean("GlassFrame.Enabled") &&
      (f.integer("GlassFrame.Top") > 0 || f.boolean("GlassFrame.SheetOfGlass")))
    dialogs_.Screen().HideCaptionTextAndIcon(form);
}

void ScaleGlassMargins(TPoolTemplate& form) {
  if (form.GlassScaled) return;
  form.GlassScaled = true;
  const int dpi = engine::GetScreenDPI();
  if (dpi > 0 && dpi != 96) {
    for (const char* margin : {"GlassFrame.Bottom", "GlassFrame.Top", "GlassFrame.Left", "GlassFrame.Right"}) {
      const double scaled = static_cast<double>(form.Form().integer(margin)) * dpi / 96.0;
      form.Form().set_integer(margin, static_cast<std::int64_t>(std::nearbyint(scaled)));
    }
  }
}

bool HostForm::FormCloseQuery(TPoolTemplate& form) { return form.ClosingAllowed; }

bool HostForm::IsGlassCaption(const TPoolTemplate& form, int x, int y) const {
  const Component& f = const_cast<TPoolTemplate&>(form).Form();
  if (!f.boolean("GlassFrame.Enabled")) return false;
  if (f.boolean("GlassFrame.SheetOfGlass")) return true;
  const auto [left, top, right, bottom] = platform::ui::forms::GlassInnerRect(f);
  return x < left || y < top || x >= right || y >= bottom;
}

void HostForm::Minimized(TPoolTemplate&) {
  HiddenForm* pool = dialogs_.ImageListPool();
  engine::EngineContext* context = dialogs_.Context();
  if (pool == nullptr || !pool->TrayVisible() || context == nullptr) return;
  dialogs_.Screen().HideWindow(context->WizardWindowHandle);
  dialogs_.HiddenToTray = true;
}

void HostForm::ScrolledToEnd(TPoolTemplate& form, Component& memo) {
  constexpr std::int64_t kAll = 2147483647;
  if (&memo != form.HookedMemo && &memo != form.HookedRichEdit) return;
  if (memo.integer("MaxLength") == kAll) return;
  memo.set_integer("MaxLength", kAll);
  ApplyDialogConditions(form);
}

void HostForm::Timer1Timer(TPoolTemplate&, Component& timer) {
  // While a worker runs, every form's timer refreshes the dialog on screen (whichever form's timer fired); the
  // timer is off meanwhile, so a slow refresh never queues another.
  timer.set_boolean("Enabled", false);
  engine::EngineContext* context = dialogs_.Context();
  if (context != nullptr && context->ProgressRelayActive)
    engine::UpdateDialogProgress(*context, engine::kRelayFromVariables, true, 0, 0, 0);
  timer.set_boolean("Enabled", true);
}

LinkParts SplitLink(const std::string& link) {
  std::size_t cut = link.find(' ');
  if (cut == std::string::npos) cut = link.find('?');
  LinkParts parts;
  parts.file = link.substr(0, cut);
  if (cut != std::string::npos) parts.parameters = link.substr(cut + 1, 255);
  return parts;
}

std::string UrlToLocalFileName(std::string url) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t p = url.find('%'); p != std::string::npos && p >= 1 && p + 2 < url.size();
       p = url.find('%', p + 1)) {
    const int hi = hex(url[p + 1]), lo = hex(url[p + 2]);
    if (hi < 0 || lo < 0) break;
    url.replace(p, 3, 1, static_cast<char>(hi * 16 + lo));
  }
  if (url.find('/') != std::string::npos) {
    const std::string lower = pt::AnsiLowerCase(url);
    if (lower.rfind("file:///", 0) == 0) url.erase(0, 8);
    else if (lower.rfind("file://", 0) == 0) url.erase(0, 7);
    for (char& c : url) {
      if (c == '|') c = ':';
      else if (c == '/') c = '\\';
    }
  }
  return url;
}

bool HostForm::HotSpotClick(TPoolTemplate& form, Component& viewer, const std::string& link) {
  const std::string upper = pt::AnsiUpperCase(link);
  const std::size_t colon = link.find(':');
  if (colon == std::string::npos || colon <= 1 || upper.find("FILE:") != std::string::npos) {
    LinkParts parts = SplitLink(link);
    std::string file = UrlToLocalFileName(parts.file);
    if (!LooksLikeWindowsPath(file)) {
      std::string page = dialogs_.Screen().HtmlFile(form, viewer);
      const std::string base = page.empty() ? dialogs_.MetaRefreshBase : engine::ExtractFilePath(page);
      file = base + file;
    }
    const std::string ext = pt::AnsiUpperCase(engine::ExtractFileExtNoDot(file));
    if (ext == "WAV") {
      if (options_.play_sound) options_.play_sound(file);
      return true;
    }
    if (ext == "EXE") {
      // A page is outside text: a program starts only when the user agrees, and without a shell.
      char question[1024];
      std::snprintf(question, sizeof question, texts::kStartProgramQuestion, file.c_str());
      if (!Confirm(question)) return true;
      const std::vector<std::string> arguments = platform::machine::CommandLineToArgv("x " + parts.parameters);
      const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
      if (options_.start_program) options_.start_program(file, rest);
      else platform::machine::Process::start(file, rest);
      return true;
    }
    return false;
  }
  if (upper.find("MAILTO:") != std::string::npos || upper.find("HTTP:") != std::string::npos ||
      upper.find("HTTPS:") != std::string::npos) {
    if (options_.open_url) options_.open_url(link);
    return true;
  }
  return false;
}

void HostForm::MetaRefresh(TPoolTemplate& form, Component& viewer, int seconds, const std::string& url) {
  MetaRefreshTarget = dialogs_.MetaRefreshBase + UrlToLocalFileName(url);
  if (!engine::FileExistsAnsi(MetaRefreshTarget)) return;
  MetaRefreshPage = dialogs_.Screen().HtmlFile(form, viewer);
  MetaRefreshForm = &form;
  MetaRefreshView = &viewer;
  if (form.MetaTimer) {
    form.MetaTimer->set_integer("Interval", static_cast<std::int64_t>(seconds) * 1000);
    form.MetaTimer->set_boolean("Enabled", true);
  }
}

void HostForm::MetaTimerTimer(TPoolTemplate& form) {
  if (form.MetaTimer) form.MetaTimer->set_boolean("Enabled", false);
  if (MetaRefreshForm != &form || !MetaRefreshView) return;
  DialogScreen& screen = dialogs_.Screen();
  if (!pt::AnsiSameText(screen.HtmlFile(form, *MetaRefreshView), MetaRefreshPage)) return;
  if (screen.LoadHtmlFile(form, *MetaRefreshView, MetaRefreshTarget))
    form.Form().set("Caption", screen.HtmlTitle(form, *MetaRefreshView));
}

}  // namespace setup
