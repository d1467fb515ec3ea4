// Thread ids on Linux: the kernel's task id; the main thread's equals the
// process id.
#include <sys/syscall.h>
#include <unistd.h>

#include "base/fatal_report.h"
#include "base/thread_identity.h"

namespace base {

long current_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

bool is_process_main_thread() { return current_thread_id() == static_cast<long>(::getpid()); }

}  // namespace base
