// Which claimed redirect target is the main frame's. WebKitGTK's decision for
// a redirect does not say which frame is redirected, and a main-frame load
// the navigation rules stop at a redirect fails with its first address: the
// target must come from the redirect decisions noted since the load started,
// and frames inside the page are redirected meanwhile too. The redirected
// request carries the Fetch Metadata the network process sent with the first
// request: "Sec-Fetch-Dest: document" for a top-level load, "iframe" or
// "frame" for a frame's, and none at all when the first request went to an
// address that is not potentially trustworthy (plain http to another host).
#pragma once

#include <optional>
#include <span>
#include <string>

namespace skiff::gtk {

struct NotedRedirect {
  enum class Destination { Document, Frame, Unknown };
  std::string href;
  Destination destination = Destination::Unknown;
};

// What a Sec-Fetch-Dest value (nullptr when absent) says of the load.
NotedRedirect::Destination redirect_destination(const char* sec_fetch_dest);

// The main frame's target among the claimed redirects noted in order: the
// last one of a top-level load; without one, the only one whose destination
// is unknown (with two or more in sight the main frame's is not known). A
// frame's is never the main frame's.
std::optional<std::string> main_frame_redirect(std::span<const NotedRedirect> noted);

}  // namespace skiff::gtk
