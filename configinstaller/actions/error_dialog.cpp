#include "configinstaller/actions/error_dialog.h"

#include <unistd.h>

#include <filesystem>

#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/run_context.h"
#include "platform/machine/file_version.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace configinstaller {

namespace {

using platform::com::ComError;

constexpr int32_t kInvalidPropertyValue = 380;

int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

std::filesystem::path ProgramFile() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("Plinth") : p;
}

}  // namespace

int ResizeErrorDialog(ErrorDialogLayout& l, int W, int H) {
  auto nonNegative = [](int v) { return v >= 0; };
  int v = W - l.lblSourceLeft - 350;
  if (!nonNegative(v)) return 1;
  l.lblSourceWidth = v;
  v = W - l.txtDescriptionLeft - 350;
  if (!nonNegative(v)) return 2;
  l.txtDescriptionWidth = v;
  l.cmdOkTop = H - 450 - l.cmdOkHeight;  // a top may be negative
  l.cmdCopyTop = l.cmdOkTop;
  v = l.cmdOkTop - l.txtDescriptionTop - 50;
  if (!nonNegative(v)) return 5;
  l.txtDescriptionHeight = v;
  l.cmdCopyLeft = l.txtDescriptionLeft;
  v = l.txtDescriptionWidth / 2 - 50;
  if (!nonNegative(v)) return 7;
  l.cmdOkWidth = v;
  l.cmdCopyWidth = l.cmdOkWidth;
  l.cmdOkLeft = l.txtDescriptionLeft + l.txtDescriptionWidth - l.cmdOkWidth;
  return 0;
}

std::string ErrorReportText(std::string_view programFolder, std::string_view programName, int major, int minor,
                            std::string_view number, std::string_view source, std::string_view description) {
  std::string s;
  s.append("Error in application: ").append(programFolder).append("\\").append(programName).append("\r\n");
  s.append("Version: ").append(std::to_string(major)).append(".").append(std::to_string(minor)).append("\r\n");
  s.append("Number: ").append(number).append("\r\n");
  s.append("Source: ").append(source).append("\r\n");
  s.append("Description: ").append(description).append("\r\n");
  return s;
}

frmError::frmError(RunContext& context) : PlinthForm(context, forms::kFrmError) {
  BindHandlers({{"cmdOk_Click", [this] { cmdOk_Click(); }},
                {"cmdCopyToClipboard_Click", [this] { cmdCopyToClipboard_Click(); }},
                {"Form_Resize", [this] { Form_Resize(); }}});
  Form_Load();
}

void frmError::Form_Load() {
  context().host.Beeper().beep();
  context().host.Beeper().beep();
}

void frmError::HandleError(int32_t lNumber, std::string_view sSource, std::string_view sDescription) {
  int label = 100;
  try {
    SetText("lblNumber", std::to_string(lNumber), "Caption");
    label = 102;
    SetText("lblSource", sSource, "Caption");
    label = 104;
    std::vector<std::string> lines;
    std::string text = platform::text::Utf8ToAnsi(sDescription);
    for (size_t start = 0;;) {
      size_t nl = text.find('\n', start);
      std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    Control("txtDescription").set_strings("Lines", std::move(lines));
    label = 106;
    context().host.DefaultPointer();
    label = 108;
    Form_Resize();
    label = 110;
    ShowModal();
  } catch (...) {
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source()[0] != '*')
      e.setSource("*frmError.HandleError" + std::string(platform::com::kLineSeparator) + std::to_string(label));
    throw e;
  }
}

void frmError::cmdOk_Click() { Unload(); }

void frmError::cmdCopyToClipboard_Click() {
  try {
    auto& clipboard = context().host.Clipboard();
    clipboard.clear();
    const auto program = ProgramFile();
    int major = 0, minor = 0;
    if (auto info = platform::machine::readFileVersionInfo(program)) {
      major = static_cast<int>(info->fileVersionMS >> 16);
      minor = static_cast<int>(info->fileVersionMS & 0xFFFF);
    }
    std::string description;
    for (const auto& l : Control("txtDescription").strings("Lines")) {
      if (!description.empty()) description += "\r\n";
      description += platform::text::AnsiToUtf8(l);
    }
    // The program as the machine knows it: its Windows folder (the host's when it lies outside the machine).
    std::string folder = program.parent_path().string();
    if (auto windows = platform::machine::currentFileNamespace()->windowsPathOf(program)) {
      const std::string path = platform::text::AnsiToUtf8(*windows);
      const size_t slash = path.rfind('\\');
      if (slash != std::string::npos) folder = path.substr(0, slash);
    }
    clipboard.setText(ErrorReportText(folder, program.stem().string(), major, minor,
                                      GetText("lblNumber", "Caption"), GetText("lblSource", "Caption"),
                                      description));
    const std::string back = clipboard.text();
    context().host.Boxes().show("The following text has been placed on your clipboard.  You can now paste the "
                                "information into a document or email.\r\n\r\n" + back,
                                "Error Message Copied to Clipboard.",
                                platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
  } catch (...) {
    ComError e = platform::com::currentError();
    platform::com::chainSource(e, "frmError.cmdCopyToClipboard_Click", platform::com::kBlankSeparator, "100");
    context().host.Boxes().show(e.description() + "\r\n\r\n" + e.source(), "Plinth", platform::ui::MB_OK);
  }
}

void frmError::Form_Resize() {
  // The window's outer size: its client area and the frame of its border style.
  const int W = static_cast<int>(form().integer("Width")) * kTwipsPerPixel;
  const int H = static_cast<int>(form().integer("Height")) * kTwipsPerPixel;
  if (W <= 0 || H <= 0) return;
  static constexpr int kStepLine[] = {0, 100, 102, 104, 106, 108, 110, 112, 114, 116};
  const int failed = ResizeErrorDialog(layout_, W, H);
  ApplyLayout();
  if (failed) {
    ComError e(kInvalidPropertyValue, "Invalid property value");
    e.setSource("*frmError.Form_Resize" + std::string(platform::com::kLineSeparator) +
                std::to_string(kStepLine[failed]));
    context().host.Boxes().show(e.description() + "\r\n\r\n" + e.source(), "Plinth", platform::ui::MB_OK);
  }
}

void frmError::ApplyLayout() {
  auto place = [&](std::string_view name, int left, int top, int width) {
    auto& c = Control(name);
    c.set_integer("Left", Px(left));
    c.set_integer("Top", Px(top));
    c.set_integer("Width", Px(width));
  };
  place("lblSource", layout_.lblSourceLeft, 420, layout_.lblSourceWidth);
  place("txtDescription", layout_.txtDescriptionLeft, layout_.txtDescriptionTop, layout_.txtDescriptionWidth);
  Control("txtDescription").set_integer("Height", Px(layout_.txtDescriptionHeight));
  place("cmdCopyToClipboard", layout_.cmdCopyLeft, layout_.cmdCopyTop, layout_.cmdCopyWidth);
  place("cmdOk", layout_.cmdOkLeft, layout_.cmdOkTop, layout_.cmdOkWidth);
}

namespace modErr {

void ShowError(RunContext& context, const ComError& error) {
  ++context.errorsShown;
  frmError dialog(context);
  dialog.HandleError(error.number(), error.source(), error.description());
}

}  // namespace modErr

}  // namespace configinstaller
