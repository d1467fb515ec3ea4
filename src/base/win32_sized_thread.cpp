// Sized threads on Windows: CreateThread with the stack reserved at the
// given size, named with SetThreadDescription (Windows 10 1607 and later;
// looked up at run time, a thread on an older system keeps no name).
#include <windows.h>

#include <memory>

#include "base/sized_thread.h"
#include "base/win32_text.h"
#include "base/win32_unique_handle.h"

namespace base {
namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};

using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <typename Fn>
Fn kernel32_function(const char* name) {
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel32, name)));
}

struct Start {
  std::wstring name;
  ThreadBody body;
  void* argument;
};

DWORD WINAPI run_start(void* start_pointer) {
  auto* start = static_cast<Start*>(start_pointer);
  if (const auto set_description = kernel32_function<SetDescriptionFn>("SetThreadDescription")) {
    set_description(::GetCurrentThread(), start->name.c_str());
  }
  start->body(start->argument);
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_sized_thread(const ThreadSpec& spec, ThreadBody body, void* argument) {
  Start start{to_wide(spec.system_name), body, argument};
  // The size is the stack's reservation, not only its first commit.
  UniqueHandle thread(
      ::CreateThread(nullptr, spec.stack_bytes, run_start, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::unexpected(win32_error_text(::GetLastError()));
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

std::string current_thread_system_name() {
  const auto get_description = kernel32_function<GetDescriptionFn>("GetThreadDescription");
  if (!get_description) return {};
  wchar_t* description = nullptr;
  if (FAILED(get_description(::GetCurrentThread(), &description)) || description == nullptr) return {};
  const std::unique_ptr<wchar_t, LocalFreer> owned(description);
  return from_wide(owned.get());
}

}  // namespace base
