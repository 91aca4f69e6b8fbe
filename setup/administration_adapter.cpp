#include "setup/administration_adapter.h"

#include "actions/services/local_accounts.h"
#include "actions/services/system_restore.h"
#include "actions/services/task_scheduler.h"

namespace setup {
namespace {

class AdministrationAdapter : public engine::MachineAdministration {
 public:
  AdministrationAdapter() { actions::LoadRestoreApi(); }
  void CreateLocalGroup(std::string_view server, std::string_view name, std::string_view comment) override {
    actions::CreateLocalGroup(server, name, comment);
  }
  void DeleteLocalGroup(std::string_view server, std::string_view name) override {
    actions::DeleteLocalGroup(server, name);
  }
  std::uint32_t CreateLocalUser(const engine::LocalUserRequest& r) override {
    return actions::CreateLocalUser(r.server, r.name, r.full_name, r.comment, r.password, r.cannot_change_password,
                                    r.password_never_expires, r.disabled, r.groups);
  }
  void DeleteLocalUser(std::string_view server, std::string_view name) override {
    actions::DeleteLocalUser(server, name);
  }
  void CreateShare(std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void DeleteShare(std::string_view, std::string_view) override {}
  void SetAccessControl(const engine::AccessControlRequest&) override {}
  std::int64_t BeginRestorePoint(std::string_view description, int type) override {
    return actions::BeginRestorePoint(description, type);
  }
  bool EndRestorePoint(std::int64_t sequence, bool cancel) override { return actions::EndRestorePoint(sequence, cancel); }
  std::int64_t RemoveRestorePoint(std::int64_t sequence) override { return actions::RemoveRestorePoint(sequence); }
  std::string RestoreStatusName() override { return actions::RestoreStatusName(); }
  void ScheduleTask(const engine::ScheduleTaskRequest& r) override {
    actions::ScheduleTaskParameters p{r.name,    r.computer, r.at_start,    r.at_logon,       r.on_schedule,
                                      r.day,     r.time,     r.internet,    r.interactive,    r.logged_on_only,
                                      r.program, r.folder,   r.parameters,  r.account,        r.password};
    actions::ScheduleTaskCommand(scheduler_, p);
  }
  void DeleteScheduledTask(std::string_view name, std::string_view computer) override {
    actions::DeleteScheduledTaskCommand(scheduler_, name, computer);
  }

 private:
  // The run's task-scheduler component: created inactive, without refresh, a duplicate name an error.
  actions::TTaskScheduler scheduler_;
};

}  // namespace

std::unique_ptr<engine::MachineAdministration> MakeMachineAdministration() {
  return std::make_unique<AdministrationAdapter>();
}

}  // namespace setup
