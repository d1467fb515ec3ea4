// Reading environment variables afresh, telling absent from non-UTF-8 values.
#pragma once

#include <string>

namespace base {

enum class EnvState { NotSet, NotUnicode, Set };

struct EnvValue {
  EnvState state = EnvState::NotSet;
  // The value when state is Set; empty otherwise.
  std::string value;
};

// Reads the variable now (nothing is cached). A value that is not valid
// UTF-8 is reported as NotUnicode with an empty value.
EnvValue read_env(const char* name);

}  // namespace base
