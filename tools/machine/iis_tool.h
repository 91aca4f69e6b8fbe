// `machine iis`: the web server's metabase of the machine root.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace platform::machine {
struct Profile;
}

namespace machine_tool {

// list | get PATH [PROPERTY] | export (args after "iis"); the exit code.
int iisCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Lays out the web server of a profile with IIS: the metabase defaults and, for each .NET framework of the
// profile, the aspnet_regiis stand-in (the program beside this one) in %windir%\Microsoft.NET\Framework\<v>\.
void layoutWebServer(const platform::machine::Profile& profile);

}  // namespace machine_tool
