// The calling thread's system id, as fatal reports name it; the platform
// files realize it (and is_process_main_thread of fatal_report.h).
#pragma once

namespace base {

long current_thread_id();

}  // namespace base
