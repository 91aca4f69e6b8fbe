// Operations of the installation services that the script engine calls. The engine holds these interfaces
// only; actions/ implements them, and tests put their own doubles behind them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The engine log named by the "/l=" switch.
class EngineLog {
 public:
  virtual ~EngineLog() = default;
  // Appends one line (UTF-16LE with CR LF); the first call of the process truncates the file; no-op without a log.
  virtual void WriteLog(std::string_view line) = 0;
};

// Data appended to a program image (the setup script of the engine, the language file of qel.lib).
class AppendedData {
 public:
  virtual ~AppendedData() = default;
  // Offset just past the image that the program file's headers describe.
  virtual std::uint64_t GetAppendedDataOffset(const std::string& program_file) = 0;
};

// The Windows Installer property queue that install statements fill.
class MsiPropertyQueue {
 public:
  virtual ~MsiPropertyQueue() = default;
  // Appends a property name and its value (CR LF stored as "$NEWLINE$"); a name queued twice stays twice.
  virtual void QueueMsiProperty(std::string_view name, std::string_view value) = 0;
  // The installed state of a product: 5 means installed.
  virtual int QueryProductState(std::string_view product_code) = 0;
};

}  // namespace engine
