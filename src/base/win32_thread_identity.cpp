// Thread ids on Windows. The system keeps no "main thread" of a process, so
// the id of the thread that runs static initialization (the one that enters
// main) is taken as it.
#include <windows.h>

#include "base/fatal_report.h"
#include "base/thread_identity.h"

namespace base {
namespace {

const DWORD main_thread_id = ::GetCurrentThreadId();

}  // namespace

long current_thread_id() { return static_cast<long>(::GetCurrentThreadId()); }

bool is_process_main_thread() { return ::GetCurrentThreadId() == main_thread_id; }

}  // namespace base
