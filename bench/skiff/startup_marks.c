/* Start-up marks for compare_program.py, preloaded into either side
 * (LD_PRELOAD): appends "main <pid> <ns>" when a program's main is entered,
 * "gtk <pid> <ns>" when GTK's initialization has returned, "webview <pid>
 * <ns>" when the first webview exists and "load_uri <pid> <ns>" at its first
 * webkit_web_view_load_uri, all on
 * CLOCK_MONOTONIC (Python's time.monotonic), to the file named by
 * MIRVA_BENCH_MARKS. A measuring tool only; the program never loads it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* ISO C has no cast from an object pointer to a function pointer. */
static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static void mark(const char* what) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = getenv("MIRVA_BENCH_MARKS");
  if (path == NULL) return;
  char line[96];
  const int n = snprintf(line, sizeof line, "%s %ld %lld\n", what, (long)getpid(),
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) != n) { /* a lost mark shows as a missing value */ }
  close(fd);
}

typedef int (*main_fn)(int, char**, char**);
static main_fn real_main;

static int marked_main(int argc, char** argv, char** envp) {
  mark("main");
  return real_main(argc, argv, envp);
}

int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  typedef int (*start_fn)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
  start_fn real_start;
  void* found = next_symbol("__libc_start_main");
  memcpy(&real_start, &found, sizeof found);
  real_main = main;
  return real_start(marked_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void webkit_web_view_load_uri(void* view, const char* uri) {
  typedef void (*load_fn)(void*, const char*);
  static load_fn real_load;
  static int marked;
  if (real_load == NULL) {
    void* found = next_symbol("webkit_web_view_load_uri");
    memcpy(&real_load, &found, sizeof found);
  }
  if (!marked) {
    marked = 1;
    mark("load_uri");
  }
  real_load(view, uri);
}

/* GTK ready: whichever of the two initializations the program calls. */
int gtk_init_check(int* argc, char*** argv) {
  typedef int (*init_fn)(int*, char***);
  init_fn real_init;
  void* found = next_symbol("gtk_init_check");
  memcpy(&real_init, &found, sizeof found);
  const int ready = real_init(argc, argv);
  mark("gtk");
  return ready;
}

void gtk_init(int* argc, char*** argv) {
  typedef void (*init_fn)(int*, char***);
  init_fn real_init;
  void* found = next_symbol("gtk_init");
  memcpy(&real_init, &found, sizeof found);
  real_init(argc, argv);
  mark("gtk");
}

static void* marked_webview(const char* name, void* argument) {
  typedef void* (*new_fn)(void*);
  new_fn real_new;
  void* found = next_symbol(name);
  memcpy(&real_new, &found, sizeof found);
  void* view = real_new(argument);
  mark("webview");
  return view;
}

void* webkit_web_view_new(void) {
  typedef void* (*new_fn)(void);
  new_fn real_new;
  void* found = next_symbol("webkit_web_view_new");
  memcpy(&real_new, &found, sizeof found);
  void* view = real_new();
  mark("webview");
  return view;
}

void* webkit_web_view_new_with_user_content_manager(void* manager) {
  return marked_webview("webkit_web_view_new_with_user_content_manager", manager);
}
