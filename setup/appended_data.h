// Data appended to a program file: where it begins and how to get it out.
#pragma once

#include "engine/system_services.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace setup {

// A program file whose headers are damaged or that ends before what its headers describe.
class AppendedDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Offset just past everything the ELF headers of `image` describe: the ELF header, the program and section
// header tables, every segment's file bytes and every section's file bytes (ELF32 and ELF64, either byte
// order, extended section and segment numbering). Throws AppendedDataError when the image is not ELF, a
// header is out of range, or the file is shorter than the offset.
std::uint64_t GetAppendedDataOffset(std::string_view image);

// The same for a program file on disk.
std::uint64_t GetAppendedDataOffsetOfFile(const std::string& path);

// The engine's appended-data service over our ELF programs (the image size of a host file).
class ElfAppendedData : public engine::AppendedData {
 public:
  std::uint64_t GetAppendedDataOffset(const std::string& program_file) override {
    return GetAppendedDataOffsetOfFile(program_file);
  }
};

// The bytes after the image of the program file `path`; nullopt when nothing is appended.
// `offset` 0 means "work it out from the headers".
std::optional<std::string> ReadAppendedData(const std::string& path, std::uint64_t offset = 0);

// Writes the bytes after the image of `source` to `target` (created or replaced atomically). False, and
// nothing written, when `source` carries no appended data.
bool CopyAppendedData(const std::string& source, const std::string& target, std::uint64_t offset = 0);

// Writes `program`'s image (its appended data, if any, left off) followed by `payload` to `target`, created
// or replaced atomically and marked executable.
void WriteProgramWithPayload(const std::string& program, std::string_view payload, const std::string& target);

// Whole-file helpers shared by the reader and the compiler.
std::string ReadWholeFile(const std::string& path);
// Writes through a temporary file beside `path` and renames it into place, so no partial file is left.
void WriteFileAtomically(const std::string& path, std::string_view data, bool executable = false);

}  // namespace setup
