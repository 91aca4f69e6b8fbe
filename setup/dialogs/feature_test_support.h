// Test helper: the wizard fixture with the context's component model behind the feature controls and the
// information texts.
#pragma once

#include "setup/dialogs/feature_binding.h"
#include "setup/dialogs/wizard_test_support.h"

namespace setup::testing {

class FeatureWizardTest : public WizardTest {
 protected:
  // Makes the dialogs again with the list and its feature hooks; `screens` makes the screen (empty: a headless
  // screen whose modal waits run the fixture's steps).
  void UseComponentList(ScreenFactory screens = {}) {
    dialogs_.reset();
    if (!screens) {
      screens = [this]() -> std::unique_ptr<DialogScreen> {
        auto screen = std::make_unique<HeadlessDialogScreen>([this] { Step(); });
        screen_ = screen.get();
        return screen;
      };
    }
    DialogServices services;
    services.host.components = &list_;
    HostOptions options;
    options.features = binding_.Hooks();
    dialogs_ = std::make_unique<WizardDialogs>(std::move(screens), services, options);
    dialogs_->InitDialogEngine(context_, kSupport);
  }

  engine::ComponentModel& model_ = context_.components;
  ComponentList list_{model_};
  FeatureBinding binding_{list_};
};

}  // namespace setup::testing
