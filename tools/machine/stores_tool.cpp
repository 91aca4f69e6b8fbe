#include "tools/machine/stores_tool.h"

#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/machine/machine_clock.h"
#include "platform/tasks/task_store.h"
#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/restore_points.h"
#include "platform/machine/security.h"
#include "platform/machine/shares.h"
#include "platform/machine/services.h"
#include "platform/machine/system_error_text.h"
#include "platform/text/ansi_codepage.h"

namespace machine_tool {

namespace {

namespace svc = platform::machine::services;

constexpr const char* kServicesUsage =
    "usage: machine services [list]\n"
    "       machine services show NAME\n"
    "       machine services start|stop|pause|continue|delete NAME\n"
    "       machine services stop --all\n"
    "       machine services config NAME start=auto|demand|disabled\n";

std::string startTypeName(uint32_t t) {
  switch (t) {
    case svc::kStartBoot: return "boot";
    case svc::kStartSystem: return "system";
    case svc::kStartAuto: return "auto";
    case svc::kStartDemand: return "demand";
    case svc::kStartDisabled: return "disabled";
    default: return std::to_string(t);
  }
}

std::string u8(const std::string& ansi) { return platform::text::AnsiToUtf8(ansi); }

int failed(std::ostream& err, const std::string& what, uint32_t code) {
  err << "ERROR: " << what << " failed (" << code << "): " << platform::machine::SysErrorMessage(code) << "\n";
  return 1;
}

}  // namespace

int stopAllServices(std::ostream& out, std::ostream& err) {
  int rc = 0;
  for (const svc::Service& s : svc::list()) {
    if (svc::status(s).currentState == svc::kServiceStopped) continue;
    std::vector<std::string> stopped;
    const uint32_t e = svc::stop(s.name, &stopped);
    // A service that a dependant's stop already ended is not an error.
    if (e && e != svc::kErrorServiceNotActive) rc = failed(err, "stop " + u8(s.name), e);
    for (const auto& n : stopped) out << "Stopped " << u8(n) << "\n";
  }
  return rc;
}

int servicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || (args.size() == 1 && args[0] == "list")) {
    for (const svc::Service& s : svc::list()) {
      const svc::ServiceStatus st = svc::status(s);
      out << u8(s.name) << "  " << svc::stateName(st.currentState) << "  " << startTypeName(s.startType);
      if (st.processId) out << "  pid " << st.processId;
      out << "  " << u8(s.displayName) << (s.markedForDelete ? "  (marked for deletion)" : "") << "\n";
    }
    return 0;
  }
  if (args.size() < 2) return err << kServicesUsage, 2;
  const std::string& sub = args[0];
  const std::string name = platform::text::Utf8ToAnsi(args[1]);
  if (sub == "show" && args.size() == 2) {
    auto s = svc::find(name);
    if (!s) return failed(err, "show " + args[1], svc::kErrorServiceDoesNotExist);
    const svc::ServiceStatus st = svc::status(*s);
    out << "Name: " << u8(s->name) << "\nDisplayName: " << u8(s->displayName) << "\nState: "
        << svc::stateName(st.currentState) << "\nPid: " << st.processId << "\nType: 0x" << std::hex << s->serviceType
        << std::dec << "\nStart: " << startTypeName(s->startType) << "\nErrorControl: " << s->errorControl
        << "\nImagePath: " << u8(s->imagePath) << "\nAccount: " << u8(s->account)
        << "\nPassword stored: " << (svc::accountPassword(s->name) ? "yes" : "no") << "\nDependOn:";
    for (const auto& d : s->dependOn) out << " " << u8(d);
    out << "\nDescription: " << u8(s->description) << "\n";
    return 0;
  }
  if (sub == "start" && args.size() == 2) {
    std::vector<std::string> started;
    if (uint32_t e = svc::start(name, &started)) return failed(err, "start " + args[1], e);
    for (const auto& n : started) out << "Started " << u8(n) << "\n";
    return 0;
  }
  if (sub == "stop" && args.size() == 2 && args[1] == "--all") return stopAllServices(out, err);
  if (sub == "stop" && args.size() == 2) {
    std::vector<std::string> stopped;
    if (uint32_t e = svc::stop(name, &stopped)) return failed(err, "stop " + args[1], e);
    for (const auto& n : stopped) out << "Stopped " << u8(n) << "\n";
    return 0;
  }
  uint32_t access = sub == "pause" || sub == "continue" ? svc::kServicePauseContinue
                    : sub == "delete"                   ? svc::kServiceDelete
                    : sub == "config"                   ? svc::kServiceChangeConfig
                                                        : 0;
  if (access == 0 || (sub == "config") != (args.size() == 3) || args.size() > 3) return err << kServicesUsage, 2;
  uint32_t startType = svc::kNoChange;
  if (sub == "config") {
    const std::string& v = args[2];
    startType = v == "start=auto" ? svc::kStartAuto : v == "start=demand" ? svc::kStartDemand
                : v == "start=disabled"                                   ? svc::kStartDisabled
                                                                          : svc::kNoChange;
    if (startType == svc::kNoChange) return err << kServicesUsage, 2;
  }
  svc::SC_HANDLE manager = svc::OpenSCManager("", "", svc::kScManagerConnect);
  if (!manager) return failed(err, "OpenSCManager", platform::machine::GetLastError());
  svc::SC_HANDLE h = svc::OpenService(manager, name, access | svc::kServiceQueryStatus);
  bool ok = h != 0;
  svc::ServiceStatus st;
  if (ok && sub == "pause") ok = svc::ControlService(h, svc::kControlPause, &st);
  if (ok && sub == "continue") ok = svc::ControlService(h, svc::kControlContinue, &st);
  if (ok && sub == "delete") ok = svc::DeleteService(h);
  if (ok && sub == "config") ok = svc::ChangeServiceConfig(h, svc::kNoChange, startType, svc::kNoChange, "", "");
  const uint32_t error = platform::machine::GetLastError();
  if (h) svc::CloseServiceHandle(h);
  svc::CloseServiceHandle(manager);
  if (!ok) return failed(err, sub + " " + args[1], error);
  out << "The " << sub << " request of " << args[1] << " succeeded.\n";
  return 0;
}

int accountsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace acc = platform::machine::accounts;
  if (!args.empty()) return err << "usage: machine accounts\n", 2;
  auto nameOf = [](const std::string& sid) {
    std::string name, domain;
    return acc::LookupAccountSid("", sid, &name, &domain, nullptr) ? u8(domain.empty() ? name : domain + "\\" + name)
                                                                    : sid;
  };
  out << "Users:\n";
  for (const acc::Account& a : acc::users()) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", a.flags);
    out << "  " << u8(a.name) << "  " << a.sid << "  flags " << flags
        << (a.flags & acc::kUfAccountDisable ? "  disabled" : "")
        << (a.accountExpires == acc::kTimeqForever ? "  never expires" : "  expires " + std::to_string(a.accountExpires));
    if (!a.fullName.empty()) out << "  \"" << u8(a.fullName) << "\"";
    if (!a.comment.empty()) out << "  (" << u8(a.comment) << ")";
    out << "\n";
  }
  out << "Groups:\n";
  for (const acc::Account& g : acc::groups()) {
    out << "  " << u8(g.name) << "  " << g.sid;
    const auto members = acc::membersOf(g.sid);
    if (!members.empty()) {
      out << "  members:";
      for (size_t i = 0; i < members.size(); ++i) out << (i ? ", " : " ") << nameOf(members[i]);
    }
    out << "\n";
  }
  return 0;
}

int restoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace restore = platform::machine::restore;
  constexpr const char* kUsage = "usage: machine restore [list] | fail STATUS\n";
  if (args.size() == 2 && args[0] == "fail") {
    uint32_t status = 0;
    try {
      status = static_cast<uint32_t>(std::stoul(args[1], nullptr, 0));
    } catch (...) {
      return err << kUsage, 2;
    }
    restore::setFailure(status);
    out << (status ? "Every restore point request now fails with status " + args[1] + ".\n"
                   : std::string("Restore point requests work again.\n"));
    return 0;
  }
  if (!(args.empty() || (args.size() == 1 && args[0] == "list"))) return err << kUsage, 2;
  if (!restore::available()) out << "(this edition of Windows has no System Restore)\n";
  for (const auto& p : restore::list())
    out << p.sequenceNumber << "  type " << p.restorePointType << "  " << (p.open ? "open" : "complete") << "  "
        << u8(p.description) << "\n";
  return 0;
}

int tasksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace tasks = platform::tasks;
  constexpr const char* kUsage = "usage: machine tasks [list] | show NAME | run NAME\n";
  if (args.empty() || (args.size() == 1 && args[0] == "list")) {
    static const char* kKinds[] = {"once", "daily", "weekly", "monthly", "monthly-dow", "idle", "boot", "logon"};
    for (const std::string& name : tasks::names()) {
      auto task = tasks::load(name);
      if (!task) continue;
      out << u8(name);
      for (const auto& t : task->triggers) {
        char when[64];
        std::snprintf(when, sizeof when, " %04d-%02d-%02d %02d:%02d", t.beginYear, t.beginMonth, t.beginDay,
                      t.startHour, t.startMinute);
        out << "  [" << (t.kind >= 0 && t.kind < 8 ? kKinds[t.kind] : "?") << when;
        if (t.kind == 2) out << " days 0x" << std::hex << t.days << std::dec;
        out << "]";
      }
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%X", task->flags);
      out << "  flags " << flags << "  " << u8(task->applicationName)
          << (task->parameters.empty() ? "" : " " + u8(task->parameters))
          << (task->account.empty() ? "" : "  as " + u8(task->account));
      const tasks::RunRecord run = tasks::runRecord(name);
      char result[16];
      std::snprintf(result, sizeof result, "0x%X", run.lastResult);
      if (run.lastRun) out << "  last run " << platform::machine::formatLocalTime(*run.lastRun) << " result " << result;
      out << "\n";
    }
    return 0;
  }
  if (args.size() != 2) return err << kUsage, 2;
  const std::string name = platform::text::Utf8ToAnsi(args[1]);
  if (args[0] == "show") {
    const std::string xml = tasks::xmlOf(name);
    if (xml.empty()) return err << "ERROR: there is no task " << args[1] << "\n", 1;
    out << xml;
    return 0;
  }
  if (args[0] == "run") {
    namespace svc = platform::machine::services;
    if (!tasks::exists(name)) return failed(err, "run " + args[1], svc::kErrorServiceDoesNotExist);
    int pid = 0;
    if (svc::state("Schedule") == static_cast<int>(svc::kServiceRunning)) {
      // Through the service, which records the result when the program ends: wait for it to take the request.
      const tasks::RunRecord before = tasks::runRecord(name);
      if (!tasks::requestRun(name)) return failed(err, "run " + args[1], 5);
      for (int i = 0; i < 100; ++i) {
        const tasks::RunRecord now = tasks::runRecord(name);
        if (now.processId != before.processId || now.lastRun != before.lastRun) {
          if (now.processId == 0) return failed(err, "run " + args[1], now.lastResult & 0xFFFF);
          pid = static_cast<int>(now.processId);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid == 0) return err << "ERROR: the Task Scheduler did not start " << args[1] << "\n", 1;
    } else if (uint32_t e = tasks::run(name, &pid)) {
      return failed(err, "run " + args[1], e);
    }
    out << "Started " << args[1] << " (process " << pid << ")\n";
    return 0;
  }
  return err << kUsage, 2;
}

int clockCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace pm = platform::machine;
  constexpr const char* kUsage = "usage: machine clock [show] | set YYYY-MM-DDTHH:MM[:SS] | reset\n";
  if (args.empty() || (args.size() == 1 && args[0] == "show")) {
    out << pm::formatLocalTime(pm::machineTime()) << "  (offset " << pm::machineClockOffset() << " s)\n";
    return 0;
  }
  if (args.size() == 1 && args[0] == "reset") {
    pm::resetMachineClock();
    return 0;
  }
  if (args.size() != 2 || args[0] != "set") return err << kUsage, 2;
  auto when = pm::parseLocalTime(args[1]);
  if (!when) return err << "ERROR: not a local time: " << args[1] << "\n", 1;
  if (int e = pm::setMachineTime(*when)) return err << "ERROR: cannot set the clock: " << std::strerror(e) << "\n", 1;
  return 0;
}

int sharesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace shares = platform::machine::shares;
  if (!args.empty() && !(args.size() == 1 && args[0] == "list")) return err << "usage: machine shares [list]\n", 2;
  for (const auto& s : shares::NetShareEnum()) {
    out << u8(s.name) << "  " << u8(s.path) << "  permissions " << s.permissions << "  max users "
        << (s.maxUses == shares::kShareUnlimited ? std::string("unlimited") : std::to_string(s.maxUses));
    if (!s.remark.empty()) out << "  (" << u8(s.remark) << ")";
    out << "\n";
  }
  return 0;
}

int aclCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  namespace sec = platform::machine::security;
  constexpr const char* kUsage = "usage: machine acl show [file|share|key|service|printer] OBJECT\n";
  if (args.size() < 2 || args.size() > 3 || args[0] != "show") return err << kUsage, 2;
  const std::string object = platform::text::Utf8ToAnsi(args.back());
  std::vector<sec::ObjectKind> kinds;
  if (args.size() == 3) {
    const std::string& k = args[1];
    if (k == "file") kinds = {sec::ObjectKind::File};
    else if (k == "share") kinds = {sec::ObjectKind::Share};
    else if (k == "key") kinds = {sec::ObjectKind::RegistryKey};
    else if (k == "service") kinds = {sec::ObjectKind::Service};
    else if (k == "printer") kinds = {sec::ObjectKind::Printer};
    else return err << kUsage, 2;
  } else if (object.starts_with("HK")) {
    kinds = {sec::ObjectKind::RegistryKey};
  } else if (object.size() > 1 && (object[1] == ':' || object.starts_with("\\\\"))) {
    kinds = {sec::ObjectKind::File};
  } else {
    kinds = {sec::ObjectKind::Share, sec::ObjectKind::Service, sec::ObjectKind::Printer};
  }
  for (sec::ObjectKind kind : kinds) {
    if (!sec::objectKey(kind, object)) continue;
    auto sd = sec::GetSecurity(kind, object);
    out << (sd ? sec::toSddl(*sd) : std::string("(no security descriptor stored: the object's default access)")) << "\n";
    return 0;
  }
  err << "ERROR: there is no object " << args.back() << " of that kind on this machine.\n";
  return 1;
}

}  // namespace machine_tool
