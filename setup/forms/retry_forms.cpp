#include "setup/forms/retry_forms.h"

#include <stdexcept>
#include <string_view>

#include "engine/system/system_helpers.h"
#include "platform/machine/profile.h"
#include "platform/ui/forms/text_form.h"
#include "setup/forms/form_pictures.h"

namespace setup {
namespace {

namespace forms = platform::ui::forms;

// The designs. Captions are the English defaults of the language messages each control takes at FormShow.
#define QEL_FORM_HEAD(name, caption, w, h, color)                                                              \
  "object " name ": TForm\r\n  BorderStyle = bsDialog\r\n  Caption = '" caption "'\r\n  ClientWidth = " #w     \
  "\r\n  ClientHeight = " #h "\r\n  Color = " color "\r\n  Font.Name = 'Tahoma'\r\n  Font.Height = -11\r\n"
#define QEL_CONTROL(cls, name, l, t, w, h, extra)                                                             \
  "  object " name ": " cls "\r\n    Left = " #l "\r\n    Top = " #t "\r\n    Width = " #w "\r\n    Height = " #h \
  "\r\n" extra "  end\r\n"
#define QEL_BUTTON(name, l, t, caption, result, extra) \
  QEL_CONTROL("TBitBtn", name, l, t, 75, 25, "    Caption = '" caption "'\r\n    ModalResult = " #result "\r\n" extra)

constexpr char kRetryDownloadEx[] =
    QEL_FORM_HEAD("qelProxyEx", "Retry Download?", 435, 207, "clWhite")
    "  Position = poOwnerFormCenter\r\n"
    QEL_CONTROL("TImage", "Image3", 8, 8, 24, 24, "")
    QEL_CONTROL("TLabel", "Label1", 40, 8, 385, 30, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.'\r\n")
    QEL_CONTROL("TLabel", "Label2", 40, 46, 385, 13, "    Caption = 'Would you like to:'\r\n")
    QEL_CONTROL("TRadioButton", "Resume", 48, 66, 377, 17,
        "    Caption = 'Try to &resume the broken download?'\r\n    Checked = True\r\n    TabOrder = 2\r\n")
    QEL_CONTROL("TRadioButton", "NewCopy", 48, 88, 377, 17,
        "    Caption = 'Download a &new copy of the data instead?'\r\n    TabOrder = 3\r\n")
    QEL_CONTROL("TImage", "Image2", 8, 118, 17, 17, "")
    QEL_CONTROL("TLabel", "Label4", 40, 118, 385, 42, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.'\r\n")
    QEL_BUTTON("BitBtn1", 264, 172, "OK", 1, "    Default = True\r\n    TabOrder = 0\r\n")
    QEL_BUTTON("BitBtn2", 348, 172, "Cancel", 2, "    Cancel = True\r\n    TabOrder = 1\r\n")
    "  object Timer: TTimer\r\n    Enabled = False\r\n    Interval = 60000\r\n  end\r\n"
    "end\r\n";

constexpr char kRetryDownload[] =
    QEL_FORM_HEAD("qelProxy", "Retry Download?", 310, 290, "clWhite")
    "  Position = poOwnerFormCenter\r\n"
    QEL_CONTROL("TImage", "Image1", 8, 8, 24, 24, "")
    QEL_CONTROL("TLabel", "Label1", 40, 8, 262, 30, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'Downloading of installation data from the web has failed. Would you like to try again?'\r\n")
    "  object GroupBox1: TGroupBox\r\n    Left = 8\r\n    Top = 46\r\n    Width = 294\r\n    Height = 130\r\n"
    "    Caption = ' Proxy Information (optional) '\r\n    TabOrder = 0\r\n"
    QEL_CONTROL("TLabel", "Label2", 12, 24, 90, 13, "    Caption = 'Proxy &Server:'\r\n    FocusControl = Server\r\n")
    QEL_CONTROL("TEdit", "Server", 110, 20, 172, 21, "    TabOrder = 0\r\n")
    QEL_CONTROL("TLabel", "Label3", 12, 50, 90, 13, "    Caption = 'Proxy &Port:'\r\n    FocusControl = Port\r\n")
    QEL_CONTROL("TEdit", "Port", 110, 46, 60, 21, "    TabOrder = 1\r\n")
    QEL_CONTROL("TLabel", "Label5", 12, 76, 90, 13, "    Caption = 'Proxy &User:'\r\n    FocusControl = User\r\n")
    QEL_CONTROL("TEdit", "User", 110, 72, 172, 21, "    TabOrder = 2\r\n")
    QEL_CONTROL("TLabel", "Label6", 12, 102, 90, 13, "    Caption = 'Proxy Pass&word:'\r\n    FocusControl = Password\r\n")
    QEL_CONTROL("TEdit", "Password", 110, 98, 172, 21, "    PasswordChar = '*'\r\n    TabOrder = 3\r\n")
    "  end\r\n"
    QEL_CONTROL("TImage", "Image2", 8, 186, 17, 17, "")
    QEL_CONTROL("TLabel", "Label4", 40, 186, 262, 56, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.'\r\n")
    QEL_BUTTON("BitBtn1", 144, 256, "&Yes", 6, "    Default = True\r\n    TabOrder = 1\r\n")
    QEL_BUTTON("BitBtn2", 227, 256, "&No", 7, "    Cancel = True\r\n    TabOrder = 2\r\n")
    "end\r\n";

constexpr char kRetryExtract[] =
    QEL_FORM_HEAD("qelExtract", "Retry Extraction?", 354, 200, "clWhite")
    "  Position = poOwnerFormCenter\r\n"
    QEL_CONTROL("TImage", "Image1", 8, 8, 24, 24, "")
    QEL_CONTROL("TLabel", "Label1", 40, 8, 306, 30, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'Extraction of installation data downloaded from the web has failed. What would you like to do?'\r\n")
    QEL_CONTROL("TRadioButton", "Download", 48, 48, 298, 17,
        "    Caption = '&Download a fresh copy of the installation data.'\r\n    Checked = True\r\n    TabOrder = 0\r\n")
    QEL_CONTROL("TRadioButton", "Extract", 48, 70, 298, 17,
        "    Caption = 'Try to &extract the existing download data again.'\r\n    TabOrder = 1\r\n")
    QEL_CONTROL("TImage", "Image2", 8, 100, 17, 17, "")
    QEL_CONTROL("TLabel", "Label4", 40, 100, 306, 42, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'If you choose Cancel, setup will exit. Your existing download data will be preserved.'\r\n")
    QEL_BUTTON("BitBtn1", 188, 166, "OK", 1, "    Default = True\r\n    TabOrder = 2\r\n")
    QEL_BUTTON("BitBtn2", 271, 166, "Cancel", 2, "    Cancel = True\r\n    TabOrder = 3\r\n")
    "  object Timer: TTimer\r\n    Enabled = False\r\n    Interval = 60000\r\n  end\r\n"
    "end\r\n";

constexpr char kSetLanguage[] =
    QEL_FORM_HEAD("SetLanguage", "Select Setup Language", 241, 127, "clBtnFace")
    "  Position = poScreenCenter\r\n"
    QEL_CONTROL("TImage", "Image1", 8, 8, 32, 32, "")
    QEL_CONTROL("TImage", "Image2", 8, 8, 32, 32, "")
    QEL_CONTROL("TLabel", "Label1", 48, 8, 185, 30, "    AutoSize = False\r\n    WordWrap = True\r\n"
        "    Caption = 'Please select the language to use during the installation:'\r\n")
    QEL_CONTROL("TComboBox", "LangCombo", 48, 48, 185, 21, "    Style = csDropDownList\r\n    TabOrder = 0\r\n")
    QEL_BUTTON("BitBtn1", 75, 92, "OK", 1, "    Default = True\r\n    TabOrder = 1\r\n")
    QEL_BUTTON("BitBtn2", 158, 92, "Cancel", 2, "    Cancel = True\r\n    TabOrder = 2\r\n")
    "end\r\n";

#undef QEL_BUTTON
#undef QEL_CONTROL
#undef QEL_FORM_HEAD

struct Caption {
  const char* control;  // nullptr: the form
  std::size_t message;
};

const std::vector<Caption>& CaptionsOf(EngineFormKind kind) {
  static const std::vector<Caption> resume = {{nullptr, 25}, {"Label1", 49}, {"Label2", 50}, {"Resume", 51},
                                              {"NewCopy", 52}, {"Label4", 53}, {"BitBtn1", 38}, {"BitBtn2", 39}};
  static const std::vector<Caption> proxy = {{nullptr, 25}, {"Label1", 26}, {"GroupBox1", 27}, {"Label2", 28},
                                             {"Label3", 29},  {"Label5", 41}, {"Label6", 42},    {"Label4", 30},
                                             {"BitBtn1", 31}, {"BitBtn2", 32}};
  static const std::vector<Caption> extract = {{nullptr, 33}, {"Label1", 34}, {"Download", 35}, {"Extract", 36},
                                               {"Label4", 37},  {"BitBtn1", 38}, {"BitBtn2", 39}};
  static const std::vector<Caption> language = {{nullptr, 89}, {"Label1", 90}, {"BitBtn1", 38}, {"BitBtn2", 39}};
  switch (kind) {
    case EngineFormKind::RetryDownloadResume: return resume;
    case EngineFormKind::RetryDownloadProxy: return proxy;
    case EngineFormKind::RetryExtraction: return extract;
    case EngineFormKind::SetLanguage: break;
  }
  return language;
}

const char* DesignOf(EngineFormKind kind) {
  switch (kind) {
    case EngineFormKind::RetryDownloadResume: return kRetryDownloadEx;
    case EngineFormKind::RetryDownloadProxy: return kRetryDownload;
    case EngineFormKind::RetryExtraction: return kRetryExtract;
    case EngineFormKind::SetLanguage: break;
  }
  return kSetLanguage;
}

bool HasTimer(EngineFormKind kind) {
  return kind == EngineFormKind::RetryDownloadResume || kind == EngineFormKind::RetryExtraction;
}
bool IsRetry(EngineFormKind kind) { return kind != EngineFormKind::SetLanguage; }

}  // namespace

EngineForm::EngineForm(EngineFormKind kind, std::function<std::string(std::size_t)> message,
                       forms::TimerService* timers)
    : kind_(kind), message_(std::move(message)) {
  forms::LoadOptions options;
  options.timers = timers;
  loaded_ = forms::load_form(forms::parse_text_form(DesignOf(kind)), options);
  SetPictures();
  if (HasTimer(kind)) Control("Timer").set_handler("OnTimer", [this](forms::Component&) { TimerTimer(); });
  for (const char* radio : {"Resume", "NewCopy", "Download", "Extract"})
    if (auto* c = Form().find_component(radio))
      c->set_handler("OnClick", [this, radio](forms::Component&) { Choose(radio); });
}

void EngineForm::SetPictures() {
  // Drawn once for every form of the run.
  static const forms::Picture download = DownloadPicture(), extract = ExtractPicture(), notice = NoticePicture(),
                              icon256 = LanguageIcon(256), icon16 = LanguageIcon(16);
  switch (kind_) {
    case EngineFormKind::RetryDownloadResume: Control("Image3").set_picture("Picture", download); break;
    case EngineFormKind::RetryDownloadProxy: Control("Image1").set_picture("Picture", download); break;
    case EngineFormKind::RetryExtraction: Control("Image1").set_picture("Picture", extract); break;
    case EngineFormKind::SetLanguage:
      Control("Image1").set_picture("Picture", icon256);
      Control("Image2").set_picture("Picture", icon16);
      return;
  }
  Control("Image2").set_picture("Picture", notice);
}

forms::Component& EngineForm::Control(const char* name) {
  forms::Component* c = Form().find_component(name);
  if (!c) throw std::logic_error(std::string("no control ") + name);
  return *c;
}

void EngineForm::FormCreate() {
  if (kind_ != EngineFormKind::SetLanguage) return;
  const auto profile = platform::machine::currentProfile();
  const bool xp_or_later = profile.os.major > 5 || (profile.os.major == 5 && profile.os.minor >= 1);
  Control("Image1").set_boolean("Visible", xp_or_later);
  Control("Image2").set_boolean("Visible", !xp_or_later);
}

void EngineForm::FormShow() {
  modal_result_ = 0;
  for (const Caption& c : CaptionsOf(kind_))
    (c.control ? Control(c.control) : Form()).set("Caption", message_(c.message));
  if (HasTimer(kind_)) Control("Timer").set_boolean("Enabled", true);
  if (IsRetry(kind_)) engine::SetTaskbarProgressState(true, false, false);
}

void EngineForm::FormHide() {
  if (IsRetry(kind_)) engine::SetTaskbarProgressState(false, false, false);
  if (HasTimer(kind_)) Control("Timer").set_boolean("Enabled", false);
}

void EngineForm::TimerTimer() {
  // Nobody pressed OK for a minute: the download is resumed unless "new copy" was picked; the extraction form
  // always fetches a fresh copy, whatever was selected (data that failed to extract once rarely extracts now).
  if (kind_ == EngineFormKind::RetryExtraction) {
    Control("Download").set_boolean("Checked", true);
    Control("Extract").set_boolean("Checked", false);
  }
  modal_result_ = kModalOk;
}

void EngineForm::Press(const char* button) { modal_result_ = static_cast<int>(Control(button).integer("ModalResult")); }

void EngineForm::Choose(const char* radio) {
  for (const char* other : {"Resume", "NewCopy", "Download", "Extract"})
    if (auto* c = Form().find_component(other)) c->set_boolean("Checked", std::string_view(other) == radio);
}

bool EngineForm::Checked(const char* radio) { return Control(radio).boolean("Checked"); }

int HeadlessEngineFormScreen::ShowModal(EngineForm& form) {
  form.FormShow();
  Shown shown;
  shown.kind = form.kind();
  shown.caption = form.Form().text("Caption");
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "GroupBox1", "Resume",
                           "NewCopy", "Download", "Extract", "BitBtn1", "BitBtn2", "Server", "Port", "User", "Password"})
    if (auto* c = form.Form().find_component(name))
      shown.texts.emplace_back(name, c->text(c->class_name() == "TEdit" ? "Text" : "Caption"));
  transcript_.formShown(form.Form());
  std::optional<forms::FormAnswer> scripted;
  if (answers_.empty() && script_) scripted = script_->take(form.Form().name());
  if (!answers_.empty()) {
    Answer answer = std::move(answers_.front());
    answers_.erase(answers_.begin());
    for (auto& [edit, text] : answer.edits) form.Control(edit.c_str()).set("Text", text);
    if (!answer.choose.empty()) form.Choose(answer.choose.c_str());
    if (!answer.press.empty()) form.Press(answer.press.c_str());
  } else if (scripted) {
    for (const forms::AnswerStep& step : scripted->steps) {
      if (form.ModalResult() != 0) break;  // a pressed button has closed the form
      if (!form.Form().find_component(step.control))
        throw forms::AnswerScriptError("line " + std::to_string(step.line) + ": " + form.Form().name() +
                                       " has no control " + step.control);
      transcript_.step(form.Form(), step);
      switch (step.kind) {
        case forms::AnswerStep::Kind::Type: form.Control(step.control.c_str()).set("Text", step.value); break;
        case forms::AnswerStep::Kind::Check: form.Choose(step.control.c_str()); break;
        case forms::AnswerStep::Kind::Press: form.Press(step.control.c_str()); break;
        case forms::AnswerStep::Kind::Size:
          throw forms::AnswerScriptError("line " + std::to_string(step.line) + ": the engine's forms keep their size");
      }
    }
  } else if (form.kind() == EngineFormKind::SetLanguage) {
    form.SetModalResult(kModalOk);  // the preselected language, as a silent run takes it
  } else if (!HasTimer(form.kind()) || !wait_) {
    form.SetModalResult(form.kind() == EngineFormKind::RetryDownloadProxy ? kModalNo : kModalCancel);
  }
  if (form.ModalResult() == 0 && wait_) wait_([&form] { return form.ModalResult() != 0; });
  if (form.ModalResult() == 0) form.SetModalResult(kModalCancel);
  form.FormHide();
  transcript_.formClosed(form.Form(), "modal result " + std::to_string(form.ModalResult()));
  shown.result = form.ModalResult();
  shown_.push_back(std::move(shown));
  return form.ModalResult();
}

void HeadlessEngineFormScreen::UseAnswerScript(forms::AnswerScript script, std::ostream* transcript) {
  script_ = std::move(script);
  transcript_ = forms::Transcript(transcript);
}

}  // namespace setup
