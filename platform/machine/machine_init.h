// Lays out a machine root: the profile file, the registry values that Windows itself holds and that the
// product reads (version, folders, environment, .NET, IIS, ...), and the file system (drives and folders).
#pragma once

#include <filesystem>

#include "platform/machine/profile.h"

namespace platform::machine {

// Initialises the current machine root for `profile`. Running it again rewrites the values it owns and keeps
// everything else. Throws std::runtime_error with a clear text when the root cannot be written.
void initializeMachine(const Profile& profile = Profile{});

// Switches the process to `root` (setMachineRoot) and initialises it.
void initializeMachineAt(const std::filesystem::path& root, const Profile& profile = Profile{});

// Initialises the current root with the default profile when it has no profile file yet; true when it did.
bool ensureMachineInitialized();

// Copies the machine's programs of ours (cmd, net, svchost, services; stand_ins/) from `programFolder` (where the build puts
// them) into %windir%\System32 as .exe files, with the Task Scheduler's library schedsvc.so as schedsvc.dll: the
// native folder and, on a 64-bit machine, the one 32-bit programs see (SysWOW64). Files missing there are skipped.
void installStandInPrograms(const Profile& profile, const std::filesystem::path& programFolder);

// The folders of the machine that the registry names (Windows paths), derived from the profile.
struct MachineFolders {
  std::string windows;            // C:\Windows
  std::string system32;           // C:\Windows\system32
  std::string programFiles;       // the native program files folder
  std::string programFilesX86;    // the 32-bit one on a 64-bit machine (else the same as programFiles)
  std::string commonFiles;
  std::string commonFilesX86;
  std::string usersRoot;          // C:\Users (C:\Documents and Settings before Vista)
  std::string userProfile;        // C:\Users\<user>
  std::string programData;        // C:\ProgramData (All Users\Application Data before Vista)
  std::string publicFolder;       // C:\Users\Public (All Users before Vista)
  std::string userTemp;           // the user's Temp folder
  std::string webRoot;            // C:\inetpub\wwwroot
};
MachineFolders machineFolders(const Profile& profile);

}  // namespace platform::machine
