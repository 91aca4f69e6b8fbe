/* A sample setup plug-in, built for the tests and demonstrations: what it does is chosen by its parameter.
 *   "edit A B"   drops the variable A, adds B = "set by plug-in", reports 10, 20, ... 100
 *   "fail"       answers -1
 *   "crash"      dereferences a null pointer
 *   "hang"       reports once, then loops without reporting
 *   "report"     reports every 20 ms until the callback answers stop, then returns the variables unchanged
 *   "badlength"  answers -7
 *   "count FILE" appends one line to FILE at each call (shows how often it was called), then answers -1
 *   "dump FILE"  writes the variables it was given to FILE (a host path), then answers -1
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "engine/plugins/qel_plugin.h"

static void nap(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* One comma-text item starting at *p: quoted ("..." with doubled quotes) or plain up to the next comma. */
static size_t next_item(const char** p, char* out, size_t cap) {
  const char* s = *p;
  size_t n = 0;
  if (*s == '"') {
    ++s;
    while (*s) {
      if (*s == '"' && s[1] == '"') {
        if (n + 1 < cap) out[n++] = '"';
        s += 2;
      } else if (*s == '"') {
        ++s;
        break;
      } else {
        if (n + 1 < cap) out[n++] = *s;
        ++s;
      }
    }
  } else {
    while (*s && *s != ',') {
      if (n + 1 < cap) out[n++] = *s;
      ++s;
    }
  }
  if (*s == ',') ++s;
  out[n] = 0;
  *p = s;
  return n;
}

/* The variables without the one named `drop`, with `add` appended. */
static char* edited(const char* variables, const char* drop, const char* add) {
  /* Each item at most doubles and gains three characters of quotes and comma: three times the input is room. */
  size_t cap = 3 * strlen(variables) + strlen(add) + 64;
  char* result = malloc(cap);
  char* name = malloc(strlen(variables) + 1);
  char* value = malloc(strlen(variables) + 1);
  const char* p = variables;
  result[0] = 0;
  while (*p) {
    next_item(&p, name, strlen(variables) + 1);
    next_item(&p, value, strlen(variables) + 1);
    if (strcasecmp(name, drop) == 0) continue;
    if (result[0]) strcat(result, ",");
    strcat(result, "\"");
    strcat(result, name);
    strcat(result, "\",\"");
    for (const char* v = value; *v; ++v) {
      size_t len = strlen(result);
      result[len] = *v;
      result[len + 1] = 0;
      if (*v == '"') strcat(result, "\"");
    }
    strcat(result, "\"");
  }
  if (result[0]) strcat(result, ",");
  strcat(result, "\"");
  strcat(result, add);
  strcat(result, "\",\"set by plug-in\"");
  free(name);
  free(value);
  return result;
}

int32_t RunTimeExecute(int32_t owner_window, const char* variables, const char* parameter, QelPluginCallback callback,
                       void* context, char* buffer) {
  (void)owner_window;
  (void)context;
  char verb[32] = {0}, a[256] = {0}, b[256] = {0};
  sscanf(parameter, "%31s %255s %255s", verb, a, b);
  if (strcmp(verb, "edit") == 0) {
    char* text = edited(variables, a, b);
    int32_t length = (int32_t)strlen(text);
    if (buffer == NULL) {
      for (int i = 1; i <= 10; ++i) callback(i * 10, "Working");
    } else {
      memcpy(buffer, text, (size_t)length + 1);
    }
    free(text);
    return length;
  }
  if (strcmp(verb, "crash") == 0) {
    volatile int* none = NULL;
    return *none;
  }
  if (strcmp(verb, "hang") == 0) {
    callback(5, "Starting");
    for (;;) nap(1000);
  }
  if (strcmp(verb, "report") == 0) {
    if (buffer != NULL) {
      memcpy(buffer, variables, strlen(variables) + 1);
      return 0;
    }
    for (int i = 0; (callback(i % 100, "Still working") & 0xff) != 0; ++i) nap(20);
    return (int32_t)strlen(variables);
  }
  if (strcmp(verb, "badlength") == 0) return -7;
  if (strcmp(verb, "dump") == 0) {
    FILE* f = fopen(a, "w");
    if (f) {
      fputs(variables, f);
      fclose(f);
    }
    return -1;
  }
  if (strcmp(verb, "count") == 0) {
    FILE* f = fopen(a, "a");
    if (f) {
      fputs(buffer == NULL ? "first\n" : "second\n", f);
      fclose(f);
    }
    return -1;
  }
  return -1;
}
