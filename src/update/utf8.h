// UTF-8 validity of byte strings.
#pragma once

#include <string_view>

namespace update {

bool is_valid_utf8(std::string_view bytes);

}  // namespace update
