// Scheme registration on Windows: the registry values of a URL scheme under
// HKEY_CURRENT_USER, pointing at the running program.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "skiff/plugins/deep_link/scheme_registration.h"

namespace skiff::plugins::deep_link {

// The full path of the running program file (GetModuleFileNameW), in UTF-8.
Result<std::string> win32_executable_path();

// Writes each value as REG_SZ, its terminating NUL counted, creating or
// opening its key (non-volatile, KEY_READ | KEY_WRITE). Existing values are
// overwritten, nothing is removed; the first failure ends the writing.
Result<void> write_registry_entries(std::span<const RegistryEntry> entries);

// The four values of `scheme` for the running program.
Result<void> register_registry_scheme(std::string_view scheme, std::string_view identifier);

}  // namespace skiff::plugins::deep_link
