// The web-media road of qelstub: engine::WebMedia over actions/media, with the media host over the engine's
// variable store, setup data and worker protocol, and the three retry questions of `RetryForms`.
#pragma once

#include <memory>
#include <string_view>

#include "actions/media/media_host.h"
#include "engine/system_services.h"
#include "platform/ui/worker.h"
#include "setup/forms/retry_forms.h"

namespace platform::ui {
class Dispatcher;
}

namespace setup {

// The retry questions of the media road ("Retry Download?" twice, "Retry Extraction?"). Each answers false
// when the user gives up.
class RetryForms {
 public:
  virtual ~RetryForms() = default;
  virtual bool AskRetryDownloadResume(engine::EngineContext& context, bool& resume) = 0;
  virtual bool AskRetryDownloadProxy(engine::EngineContext& context, actions::media::ProxySettings& proxy) = 0;
  virtual bool AskRetryExtraction(engine::EngineContext& context, bool& download) = 0;
};

// Without a screen nobody can answer: every question gives up.
class NoRetryForms : public RetryForms {
 public:
  bool AskRetryDownloadResume(engine::EngineContext&, bool&) override { return false; }
  bool AskRetryDownloadProxy(engine::EngineContext&, actions::media::ProxySettings&) override { return false; }
  bool AskRetryExtraction(engine::EngineContext&, bool&) override { return false; }
};

// The questions as the engine's forms (setup/forms/retry_forms.h), shown by `screen`; their timers run on the
// dispatcher.
std::unique_ptr<RetryForms> MakeFormRetryForms(std::shared_ptr<EngineFormScreen> screen,
                                               platform::ui::Dispatcher& dispatcher);

std::unique_ptr<engine::WebMedia> MakeWebMedia(std::unique_ptr<RetryForms> forms);

// One media worker on the engine's worker protocol, its kind named by its watchdog (thyTimer download, thxTimer
// extraction, thzTimer offline copy, tdemTimer "Extract 7Zip Archive"): started, waited for, and after a cancel
// asked to stop with its watchdog armed. True when the watchdog abandoned the worker (it was never killed: its
// thread ends by itself later, and its result never arrives).
bool RunMediaWorker(engine::EngineContext& context, std::string_view watchdog, platform::ui::Worker::Body body);

}  // namespace setup
