#include "skiff/gtk/main_frame_redirect.h"

#include <algorithm>
#include <string_view>

namespace skiff::gtk {

NotedRedirect::Destination redirect_destination(const char* sec_fetch_dest) {
  if (sec_fetch_dest == nullptr) return NotedRedirect::Destination::Unknown;
  const std::string_view dest(sec_fetch_dest);
  if (dest == "document") return NotedRedirect::Destination::Document;
  // "iframe", "frame", "embed", "object": never the main frame's.
  return NotedRedirect::Destination::Frame;
}

std::optional<std::string> main_frame_redirect(std::span<const NotedRedirect> noted) {
  using enum NotedRedirect::Destination;
  const auto is_document = [](const NotedRedirect& r) { return r.destination == Document; };
  if (auto last = std::find_if(noted.rbegin(), noted.rend(), is_document); last != noted.rend()) return last->href;
  const auto is_unknown = [](const NotedRedirect& r) { return r.destination == Unknown; };
  if (std::count_if(noted.begin(), noted.end(), is_unknown) != 1) return std::nullopt;
  return std::find_if(noted.begin(), noted.end(), is_unknown)->href;
}

}  // namespace skiff::gtk
