// An owning Windows kernel handle: closed when the owner goes. Empty is
// nullptr; a handle call that failed with INVALID_HANDLE_VALUE must not be
// stored (see adopt_file_handle).
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace base {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// CreateFileW's result as an owner: empty when the call failed.
inline UniqueHandle adopt_file_handle(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace base
