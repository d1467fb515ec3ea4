// Standard error on Windows: the process's standard error handle.
#include <windows.h>

#include "base/standard_error.h"

namespace base {

void write_to_standard_error(std::string_view text) noexcept {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD size = text.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(text.size());
    if (!::WriteFile(handle, text.data(), size, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace base
