// Internal: state shared between a Worker, its threads and the dispatcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/dispatcher_core.h"

namespace platform::ui::detail {

// Lives as long as the Worker or any of its threads.
struct WorkerShared {
  std::atomic<std::uint64_t> generation{0};  // written on the main thread only
};

// One start() of a worker.
struct WorkerRun {
  std::shared_ptr<DispatcherCore> core;
  std::shared_ptr<WorkerShared> shared;
  std::uint64_t generation = 0;
  std::atomic<bool> stop{false};
  bool ended = false;      // guarded by core->mutex
  bool abandoned = false;  // guarded by core->mutex

  // Still the worker's current run (checked on the main thread, where generation changes).
  bool current() const { return shared->generation.load() == generation; }
};

}  // namespace platform::ui::detail
