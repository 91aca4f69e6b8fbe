// Test helpers: the offscreen Qt platform and the process's QApplication, and the wizard fixture.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/qt/ui_services.h"

namespace platform::ui::qt::testing {

// Tests never open a window on a real display.
inline void UseOffscreenApplication() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
}

inline forms::LoadedForm LoadFixture(const std::string& name) {
  return forms::load_form_file(std::filesystem::path(QEL_SOURCE_DIR) / "platform/ui/qt/testdata" / name);
}

inline forms::LoadedForm LoadText(const std::string& text) { return forms::load_form(forms::parse_text_form(text)); }

// A fresh folder of this process: every test runs in a process of its own, and tests of other processes that
// ask for the same name at the same time must not empty each other's folder.
inline std::filesystem::path TestFolder(const std::string& name) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "ui-qt" / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace platform::ui::qt::testing
