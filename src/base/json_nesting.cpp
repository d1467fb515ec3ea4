#include "base/json_nesting.h"

namespace base {

DepthBoundedJson parse_json_depth_bounded(std::string_view text, std::size_t max_depth) {
  DepthBoundedJson result;
  // The callback sees each container's start with the number of containers
  // around it; returning false there keeps the container and everything in
  // it out of the value, so nothing deeper is ever built.
  auto bound = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if (event != nlohmann::json::parse_event_t::object_start && event != nlohmann::json::parse_event_t::array_start) {
      return true;
    }
    if (static_cast<std::size_t>(depth) < max_depth) return true;
    result.too_deep = true;
    return false;
  };
  result.value = nlohmann::json::parse(text, bound, /*allow_exceptions=*/false);
  return result;
}

}  // namespace base
