// Environment variables read afresh, with non-UTF-8 values told apart.
#include "base/env.h"

#include <cstdlib>

#include "base/utf8.h"

namespace base {

EnvValue read_env(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return {EnvState::NotSet, {}};
  std::string value(raw);
  if (!base::is_valid_utf8(value)) return {EnvState::NotUnicode, {}};
  return {EnvState::Set, std::move(value)};
}

}  // namespace base
