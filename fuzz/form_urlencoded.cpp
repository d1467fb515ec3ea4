// libFuzzer target: application/x-www-form-urlencoded parsing and
// serialization: serializing is a fixed point of parsing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/form_urlencoded.h"
#include "base/utf8.h"

namespace form = base::form_urlencoded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const form::Pairs pairs = form::parse(input);
  for (const auto& [name, value] : pairs) {
    if (!base::is_valid_utf8(name) || !base::is_valid_utf8(value)) std::abort();
  }
  const std::string serialized = form::serialize(pairs);
  if (form::parse(serialized) != pairs) std::abort();
  if (form::serialize(form::parse(serialized)) != serialized) std::abort();
  return 0;
}
