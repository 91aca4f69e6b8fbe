#include "setup/administration_adapter.h"

#include "actions/services/access_control.h"
#include "actions/services/local_accounts.h"
#include "actions/services/system_restore.h"
#include "actions/services/task_scheduler.h"
#include "setup/forms/image_list_pool.h"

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
  void CreateShare(std::string_view folder, std::string_view server, std::string_view name,
                   std::string_view remark) override {
    actions::CreateShare(folder, server, name, remark);
  }
  void DeleteShare(std::string_view name, std::string_view server) override { actions::DeleteShare(name, server); }
  void SetAccessControl(const engine::AccessControlRequest& r) override {
    actions::AccessControlParameters p;
    p.object = r.object;
    p.account = r.account;
    p.everyone = r.everyone;
    p.setupUser = r.setup_user;
    p.authenticatedUsers = r.authenticated_users;
    p.namedAccount = r.named_account;
    p.grantRead = r.grant_read;
    p.grantFull = r.grant_full;
    p.changeEntries = r.change_entries;
    p.emptyList = r.empty_list;
    p.removeList = r.remove_list;
    p.file = r.file;
    p.share = r.share;
    p.registryKey = r.registry_key;
    p.service = r.service;
    p.printer = r.printer;
    actions::SetAccessControl(p);
  }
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
    // The component is the hidden form's; without the form (no dialog engine) the statement ends as on any failure.
    if (TImageListPool* pool = ImageListPool()) actions::ScheduleTaskCommand(pool->TaskScheduler(), p);
  }
  void DeleteScheduledTask(std::string_view name, std::string_view computer) override {
    if (TImageListPool* pool = ImageListPool()) actions::DeleteScheduledTaskCommand(pool->TaskScheduler(), name, computer);
  }
};

}  // namespace

std::unique_ptr<engine::MachineAdministration> MakeMachineAdministration() {
  return std::make_unique<AdministrationAdapter>();
}

}  // namespace setup
