// The version record of our own Linux programs and libraries, read where Windows would read a version
// resource (file_version.h). Place it once in a program or library, at namespace scope of one source file:
//
//   #include "platform/machine/version_note.h"
//   QEL_VERSION_NOTE(1, 2, 3, 4);          // file version 1.2.3.4, language 1033 (English, United States)
//
// It is an ELF note in the section ".note.qel.version" (kept by the linker because it is marked used):
// namesz 4, descsz 20, type 1, name "QEL\0", then five little-endian 32-bit words: major, minor, release,
// build, language id. Nothing else is needed: no CMake step, no resource compiler.
#pragma once

#include <stdint.h>

struct qel_version_note {
  uint32_t namesz, descsz, type;
  char name[4];
  uint32_t desc[5];
};

#define QEL_VERSION_NOTE_LANG(major, minor, release, build, language)                                   \
  __attribute__((section(".note.qel.version"), used, aligned(4))) const struct qel_version_note        \
      qel_version_note_record = {4, 20, 1, {'Q', 'E', 'L', '\0'}, {(major), (minor), (release), (build), (language)}}
#define QEL_VERSION_NOTE(major, minor, release, build) QEL_VERSION_NOTE_LANG(major, minor, release, build, 1033)
