// schedsvc.dll: the Task Scheduler service as svchost.exe hosts it.
#include "platform/machine/service_control.h"
#include "platform/tasks/schedule_service.h"

extern "C" __attribute__((visibility("default"))) int ServiceMain(platform::machine::services::ServiceControl* control) {
  return platform::tasks::runScheduleService(*control);
}
