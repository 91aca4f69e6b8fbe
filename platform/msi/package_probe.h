// The package probe: before a package file is opened in the caller's process, a child process reads it through
// with libmsi (every table with its rows and streams, the summary information by its property types, the
// storage's streams). libmsi trusts the file's structure, and a damaged package can make it read through a bad
// pointer; in the child that costs the child, and the caller answers "no package" (1620) instead of crashing.
// A file that passed is remembered by its identity (device, inode, size, change time) for the process's
// lifetime, so the many opens of one run start one probe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::msi {

enum class ProbeVerdict {
  Readable,     // the child read the whole package
  NotAPackage,  // libmsi refused it, or the child crashed, hung or ran out of time
  Unavailable,  // no probe program could be started: the caller opens the file as before
};

// The switch a program answers by running RunPackageProbe on the file named after it.
inline constexpr char kPackageProbeSwitch[] = "--msi-package-probe";

// Which program probes: `program` started with `arguments`, then the host path of the file. Default: the
// build's msiexec with kPackageProbeSwitch.
void SetPackageProbeProgram(std::filesystem::path program, std::vector<std::string> arguments);

ProbeVerdict ProbePackage(const std::filesystem::path& file);

// The child's work: 0 when libmsi read the whole file, 2 when it is no package it can open.
int RunPackageProbe(const std::filesystem::path& file);

}  // namespace platform::msi
