// The engine log: the optional file ("/l=<path>") in which a setup run records its steps, one line at a time.
//
// On NT-family systems (the profile's platform id 2) the file holds UTF-16LE text without a byte-order mark,
// each line converted from Windows-1252 and followed by CR LF; on Windows 9x it holds the Windows-1252 bytes
// and CR LF. The first write of a run creates the file (truncating an existing one); every later line is
// appended, and the file is closed again after each line. The path is a Windows path of the machine.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

class EngineLog {
 public:
  // The "/l=" path; empty switches the log off. Does not touch the file.
  void setPath(std::string windowsPath);
  std::string path() const;
  // True until the first line or block of the run has been written.
  bool firstWritePending() const;

  // WriteLog: appends the line and a line end. Never creates folders; a file removed after the first write is
  // not created again. Failures lose the line silently.
  void write(std::string_view line);
  // The Windows Installer runner's block: creates the file's folder when missing, creates (truncates) the file
  // when this is the run's first write or the file is gone, otherwise appends; each line gets a line end.
  void writeBlock(const std::vector<std::string>& lines);

 private:
  std::string encode(std::string_view line) const;
  mutable std::mutex mutex_;
  std::string path_;
  bool firstWrite_ = true;
};

// The process-wide log of the setup run.
EngineLog& engineLog();
// Appends one line to the process-wide log.
void WriteLog(std::string_view line);

}  // namespace actions
