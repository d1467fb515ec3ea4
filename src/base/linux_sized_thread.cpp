// Sized threads on Linux: POSIX threads, named with pthread_setname_np.
#include <pthread.h>

#include <cstring>

#include "base/sized_thread.h"

namespace base {
namespace {

struct Start {
  std::string name;
  ThreadBody body;
  void* argument;
};

void* run_start(void* start_pointer) {
  auto* start = static_cast<Start*>(start_pointer);
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body(start->argument);
  return nullptr;
}

std::string error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::expected<void, std::string> run_on_sized_thread(const ThreadSpec& spec, ThreadBody body, void* argument) {
  Start start{std::string(spec.system_name), body, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, spec.stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, run_start, &start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

std::string current_thread_system_name() {
  char buffer[16] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

}  // namespace base
