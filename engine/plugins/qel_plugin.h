/* The interface of a setup plug-in library, for plug-in authors.
 *
 * A plug-in is a shared library (ELF) that exports RunTimeExecute with C linkage in the platform's C calling
 * convention. The setup engine loads it (RTLD_NOW | RTLD_LOCAL) in a host process of its own for each plug-in
 * statement and calls it twice:
 *
 *   1. buffer == NULL: do the work and return the length in characters of the result text, or -1 (failed: the
 *      script's variables stay as they were, and there is no second call). A length below -1 or above
 *      QEL_PLUGIN_MAX_RESULT fails the call in the same way.
 *   2. buffer != NULL, room for length + 1 characters: write the result text and a terminating zero.
 *
 * Texts are single-byte (Windows-1252), zero-terminated. `variables` is every script variable as one comma text
 * (name, value, name, value ...; an item with a comma, a quote or a blank is quoted with doubled quotes); the
 * result has the same form and replaces all variables (a variable it leaves out is removed). `parameter` is the
 * statement's first parameter as written (variables not expanded). `owner_window` is the wizard window's handle
 * (0 when none is on screen); `context` points to a 32-bit cell that belongs to the plug-in.
 *
 * The callback reports progress (position 0 to 100 and a text, shown by the wizard); the low byte of its result
 * is 1 to go on and 0 once the user cancelled. A plug-in that stops reporting after a cancel is ended with its
 * host process.
 */
#ifndef QEL_PLUGIN_H
#define QEL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_PLUGIN_MAX_RESULT (64 * 1024 * 1024)

typedef int32_t (*QelPluginCallback)(int32_t position, const char* text);

typedef int32_t (*QelRunTimeExecute)(int32_t owner_window, const char* variables, const char* parameter,
                                     QelPluginCallback callback, void* context, char* buffer);

/* What the library exports. */
int32_t RunTimeExecute(int32_t owner_window, const char* variables, const char* parameter, QelPluginCallback callback,
                       void* context, char* buffer);

#ifdef __cplusplus
}
#endif

#endif
