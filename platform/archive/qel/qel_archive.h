/* The C interface of the archive library qel.lib: 7z archives listed and extracted through the 7-Zip program.
 *
 * Texts are zero-terminated UTF-8 (the host's 8-bit form): file and folder names as the host spells them,
 * entry names with '/' between path components, passwords. Every function may be called from any thread; the
 * last error is kept per thread. */
#ifndef QEL_ARCHIVE_H
#define QEL_ARCHIVE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QEL_EXPORT __attribute__((visibility("default")))
#else
#define QEL_EXPORT
#endif

/* Error codes of GetLastArchiveError. */
enum {
  QEL_ERROR_NONE = 0,
  QEL_ERROR_GENERAL = 1000,         /* anything not listed below */
  QEL_ERROR_NOT_FOUND = 1001,       /* the archive file does not exist */
  QEL_ERROR_ILLEGAL_PATH = 1002,    /* a target name names no entry of the archive */
  QEL_ERROR_CANNOT_OPEN = 1003,     /* not a 7z archive, or a missing or incorrect password */
  QEL_ERROR_STOPPED = 1004,         /* a callback asked to stop */
  QEL_ERROR_UNSAFE_ENTRY = 1005,    /* an entry would land outside the target folder; nothing was written */
  QEL_ERROR_DATA = 1006,            /* corrupt archive data (CRC or data error, truncated archive) */
  QEL_ERROR_TOOL = 1007,            /* the 7-Zip program could not be started */
  QEL_ERROR_WRITE = 1008,           /* a target file or folder could not be written */
  QEL_ERROR_DISK_FULL = 1009        /* the target's disk cannot hold what is to be extracted; nothing was written */
};

/* Size of the buffer handed to a password callback, terminating zero included. */
#define QEL_PASSWORD_BUFFER_SIZE 1024

typedef struct TSZW_TARGETFILES {
  char** Files;  /* entry names to extract */
  int32_t Count;
} TSZW_TARGETFILES;

/* One entry of a listing, 48 bytes. */
typedef struct QelArchiveEntry {
  const char* Name;     /* path inside the archive */
  int64_t Size;         /* unpacked size */
  int64_t PackedSize;   /* packed size of the solid block this entry starts, else 0 */
  int64_t Reserved1;
  uint64_t FileTime;    /* modification time: 100 ns units since 1601-01-01 UTC (a FILETIME), 0 when unknown */
  uint32_t Attributes;  /* Windows attributes; with 0x8000 set, the Unix mode in the high 16 bits */
  uint32_t Reserved2;
} QelArchiveEntry;

/* Writes a zero-terminated password (at most QEL_PASSWORD_BUFFER_SIZE bytes with the zero) and answers 1, or
 * answers 0 for no password. Asked only when no password argument was given and the archive needs one. */
typedef int32_t (*QelPasswordCallback)(char* buffer);
/* Done and Total in bytes of unpacked data; answer 0 to stop (the call then fails with QEL_ERROR_STOPPED). */
typedef int32_t (*QelProgressCallback)(const char* fileName, int64_t done, int64_t total);
/* Not asked by this library; accepted for the interface's sake. */
typedef int32_t (*QelQueryCallback)(int32_t, int32_t);
/* Asked once per target file that already exists; the arguments are 0. 4 = overwrite, 1 = keep the existing
 * file, anything else = stop. Without a callback existing files are overwritten. */
typedef int32_t (*QelOverwriteCallback)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t);

/* Extracts the target entries (all entries for a null list; none for a list of Count 0) of Archive below DestFolder, creating it when
 * missing. Mode is ignored (callers pass 1). Flag 0 keeps the entries' folders, 1 writes every file directly into
 * DestFolder. Returns 1 on success, 0 on failure (see GetLastArchiveError). Everything is first extracted into a
 * private folder inside DestFolder and checked; nothing reaches DestFolder when the archive is corrupt, an entry
 * is unsafe or the extraction is stopped before the end. */
QEL_EXPORT int32_t ExtractArchive(const char* archive, int32_t mode, const char* destFolder,
                                  const TSZW_TARGETFILES* targetFiles, int32_t flag, const char* password,
                                  QelPasswordCallback passwordCallback, QelProgressCallback progressCallback,
                                  QelQueryCallback queryCallback, QelOverwriteCallback overwriteCallback);

/* Lists Archive. When a password is known and entries are encrypted, it is checked on the smallest encrypted
 * block, so an incorrect one fails here with QEL_ERROR_CANNOT_OPEN. Returns a handle (0 on failure); *entries and
 * *count stay valid until CloseListArchive. The three int32 arguments are ignored (callers pass 0). */
QEL_EXPORT intptr_t OpenListArchive(const char* archive, int32_t reserved1, QelPasswordCallback passwordCallback,
                                    int32_t reserved2, int32_t reserved3, int32_t reserved4, const char* password,
                                    QelArchiveEntry** entries, int32_t* count);
/* Releases a listing; unknown handles are ignored. */
QEL_EXPORT void CloseListArchive(intptr_t handle);
/* The error code of this thread's last failed call (0 after a successful one). */
QEL_EXPORT int32_t GetLastArchiveError(void);

#ifdef __cplusplus
}
#endif

#endif
