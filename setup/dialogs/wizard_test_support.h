// Test helpers for the wizard: a private machine with a support folder, designs written from text forms, and
// the dialog display over a headless screen whose modal wait runs the test's steps.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/engine_context.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/message_box.h"
#include "setup/dialogs/dialog_display.h"

namespace setup::testing {

inline constexpr char kSupport[] = "C:\\Support\\";

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ClearScriptVariables();
    engine::SetSilentMode(false);
    support_ = *platform::machine::resolveWindowsPath(kSupport);
    std::filesystem::create_directories(support_);
    auto boxes = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes_ = boxes.get();
    context_.SetMessageBoxes(std::move(boxes));
    auto screen = std::make_unique<HeadlessDialogScreen>([this] { Step(); });
    screen_ = screen.get();
    dialogs_ = std::make_unique<WizardDialogs>(
        [&screen]() -> std::unique_ptr<DialogScreen> { return std::move(screen); }, DialogServices{}, Options());
    dialogs_->InitDialogEngine(context_, kSupport);
    dialogs_->Screen();  // takes the headless screen
  }
  void TearDown() override {
    dialogs_.reset();
    engine::SetSilentMode(false);
  }
  virtual HostOptions Options() { return {}; }

  // Writes "<name>.dfm" (binary layout) and its condition file into the support folder and loads it as `key`.
  TPoolTemplate& Load(const std::string& key, const std::string& name, const std::string& text_form,
                      const std::string& conditions = "") {
    const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(text_form));
    platform::ui::forms::write_file_atomically(support_ / (name + ".dfm"), std::string(binary.begin(), binary.end()));
    platform::ui::forms::write_file_atomically(support_ / (name + ".dfm.qelf"), conditions);
    dialogs_->LoadDialog(context_, key, std::string(kSupport) + name + ".dfm");
    return *dialogs_->FindDialog(key);
  }
  void WriteSupportFile(const std::string& name, const std::string& text) {
    platform::ui::forms::write_file_atomically(support_ / name, text);
  }
  platform::ui::forms::Component& C(TPoolTemplate& form, const char* name) {
    auto* c = form.FindComponent(name);
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }
  std::string Get(const char* name) { return engine::GetScriptVariable(name); }
  void Set(const char* name, const std::string& value) { engine::SetScriptVariable(name, value, "test"); }

  // Each modal wait step runs the next queued action (a click, typing ...).
  void Step() {
    if (steps_.empty()) throw std::runtime_error("a modal display waited with nothing left to do");
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
  }

  platform::machine::TestMachine machine_;
  std::filesystem::path support_;
  engine::EngineContext context_;
  platform::ui::RecordingMessageBoxService* boxes_ = nullptr;
  HeadlessDialogScreen* screen_ = nullptr;
  std::unique_ptr<WizardDialogs> dialogs_;
  std::deque<std::function<void()>> steps_;
};

}  // namespace setup::testing
