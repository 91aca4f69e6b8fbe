// The machine tool's commands over the stores that Windows keeps for its services: the service control manager
// (`machine services`), the local accounts (`machine accounts`), the restore points (`machine restore`), the scheduled tasks (`machine tasks`), shares and access lists (`machine shares`,
// `machine acl`).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace machine_tool {

// `machine accounts`: the local users and groups with their members.
int accountsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// `machine restore`: the restore points; `machine restore fail STATUS` makes every request fail (0: not).
int restoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// `machine tasks`: the scheduled tasks; `show NAME` prints a task's XML, `run NAME` starts its program.
int tasksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// `machine shares`: the network shares. `machine acl show [KIND] OBJECT`: the object's owner and DACL as SDDL.
// `machine clock`: the machine's clock (show, set a local time, reset to the host's).
int clockCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int sharesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int aclCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int servicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Stops every running service of the machine (a shut-down), dependants first.
int stopAllServices(std::ostream& out, std::ostream& err);

}  // namespace machine_tool
