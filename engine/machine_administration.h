// The machine administration that the account, share, access-control, restore-point and scheduled-task
// statements call. The engine holds the interface only; the program installs the adapter over actions/services.
// The default is a machine without these facilities: the account calls throw MissingServiceError (the three
// unguarded statements then end the run), shares, access lists and tasks do nothing, restore points answer
// "UNINSTALLED".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LocalUserRequest {
  std::string server, name, full_name, comment, password;
  bool cannot_change_password = false, password_never_expires = false, disabled = false;
  std::vector<std::string> groups;  // English builtin names are translated by the service
};

// "Set Access Control", parameters as Booleans (2 to 5, 7 to 16) and the two texts.
struct AccessControlRequest {
  std::string object;   // path-expanded
  std::string account;  // parameter 6: a name or a SID text
  bool everyone = false, setup_user = false, authenticated_users = false, named_account = false;
  bool grant_read = false, grant_full = false;
  bool change_entries = false, empty_list = false, remove_list = false;
  bool file = false, share = false, registry_key = false, service = false, printer = false;
};

// "Schedule Task", the parameters after their expansion (texts compared by the scheduler's rules).
struct ScheduleTaskRequest {
  std::string name, computer;
  std::string at_start, at_logon, on_schedule;  // parameters 3, 4, 5
  std::string day, time;                        // parameters 6, 7
  std::string internet;                         // parameter 8
  std::string interactive, logged_on_only;      // parameter 9 split at its first "|"
  std::string program, folder, parameters, account, password;
};

class MachineAdministration {
 public:
  virtual ~MachineAdministration() = default;
  virtual void CreateLocalGroup(std::string_view server, std::string_view name, std::string_view comment) = 0;
  virtual void DeleteLocalGroup(std::string_view server, std::string_view name) = 0;
  virtual std::uint32_t CreateLocalUser(const LocalUserRequest& request) = 0;
  virtual void DeleteLocalUser(std::string_view server, std::string_view name) = 0;
  virtual void CreateShare(std::string_view folder, std::string_view server, std::string_view name,
                           std::string_view remark) = 0;
  virtual void DeleteShare(std::string_view name, std::string_view server) = 0;
  virtual void SetAccessControl(const AccessControlRequest& request) = 0;
  // The sequence number, or 0x7FFFFFFF with the status kept for RestoreStatusName.
  virtual std::int64_t BeginRestorePoint(std::string_view description, int restore_point_type) = 0;
  virtual bool EndRestorePoint(std::int64_t sequence, bool cancel) = 0;
  virtual std::int64_t RemoveRestorePoint(std::int64_t sequence) = 0;
  virtual std::string RestoreStatusName() = 0;
  virtual void ScheduleTask(const ScheduleTaskRequest& request) = 0;
  virtual void DeleteScheduledTask(std::string_view name, std::string_view computer) = 0;
};

class NoMachineAdministration : public MachineAdministration {
 public:
  void CreateLocalGroup(std::string_view, std::string_view, std::string_view) override;
  void DeleteLocalGroup(std::string_view, std::string_view) override;
  std::uint32_t CreateLocalUser(const LocalUserRequest&) override;
  void DeleteLocalUser(std::string_view, std::string_view) override;
  void CreateShare(std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void DeleteShare(std::string_view, std::string_view) override {}
  void SetAccessControl(const AccessControlRequest&) override {}
  std::int64_t BeginRestorePoint(std::string_view, int) override { return 0x7FFFFFFF; }
  bool EndRestorePoint(std::int64_t, bool) override { return false; }
  std::int64_t RemoveRestorePoint(std::int64_t) override { return 0x7FFFFFFF; }
  std::string RestoreStatusName() override { return "UNINSTALLED"; }
  void ScheduleTask(const ScheduleTaskRequest&) override {}
  void DeleteScheduledTask(std::string_view, std::string_view) override {}
};

}  // namespace engine
