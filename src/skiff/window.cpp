// WebviewWindow: window commands and queries, forwarded to the main thread
// when given on another thread.
#include "skiff/window.h"

#include <algorithm>
#include <future>
#include <utility>

#include "skiff/runtime.h"

namespace skiff {
namespace {

constexpr const char* kLoopGone = "the event loop is not running";

bool on_main_thread(const std::shared_ptr<Runtime>& runtime) { return !runtime || runtime->is_main_thread(); }

// A command: carried out at once on the main thread, else posted (success
// means it was posted).
template <class Call>
Result<void> command(const std::shared_ptr<Runtime>& runtime, const std::shared_ptr<NativeWindow>& native,
                     Call call) {
  if (on_main_thread(runtime)) return call(*native);
  if (!runtime->post([native, call = std::move(call)] { (void)call(*native); })) {
    return std::unexpected(std::string(kLoopGone));
  }
  return {};
}

// A query: run on the main thread and awaited from elsewhere.
template <class T, class Call>
Result<T> query(const std::shared_ptr<Runtime>& runtime, const std::shared_ptr<NativeWindow>& native, Call call) {
  if (on_main_thread(runtime)) return call(*native);
  auto answer = std::make_shared<std::promise<Result<T>>>();
  auto future = answer->get_future();
  if (!runtime->post([native, answer, call = std::move(call)] { answer->set_value(call(*native)); })) {
    return std::unexpected(std::string(kLoopGone));
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended with the task still queued.
    return std::unexpected(std::string(kLoopGone));
  }
}

}  // namespace

WebviewWindow::WebviewWindow(std::shared_ptr<NativeWindow> native) : native_(std::move(native)) {}

WebviewWindow::WebviewWindow(std::shared_ptr<NativeWindow> native, std::shared_ptr<Runtime> runtime)
    : native_(std::move(native)), runtime_(std::move(runtime)) {}

const std::string& WebviewWindow::label() const { return native_->label(); }

Result<void> WebviewWindow::show() const {
  return command(runtime_, native_, [](NativeWindow& w) { return w.show(); });
}
Result<void> WebviewWindow::hide() const {
  return command(runtime_, native_, [](NativeWindow& w) { return w.hide(); });
}
Result<void> WebviewWindow::unminimize() const {
  return command(runtime_, native_, [](NativeWindow& w) { return w.unminimize(); });
}
Result<void> WebviewWindow::set_focus() const {
  return command(runtime_, native_, [](NativeWindow& w) { return w.set_focus(); });
}
Result<void> WebviewWindow::maximize() const {
  return command(runtime_, native_, [](NativeWindow& w) { return w.maximize(); });
}
Result<void> WebviewWindow::set_inner_size(PhysicalSize size) const {
  return command(runtime_, native_, [size](NativeWindow& w) { return w.set_inner_size(size); });
}
Result<void> WebviewWindow::set_outer_position(PhysicalPosition position) const {
  return command(runtime_, native_, [position](NativeWindow& w) { return w.set_outer_position(position); });
}

Result<bool> WebviewWindow::is_maximized() const {
  return query<bool>(runtime_, native_, [](NativeWindow& w) { return w.is_maximized(); });
}
Result<bool> WebviewWindow::is_minimized() const {
  return query<bool>(runtime_, native_, [](NativeWindow& w) { return w.is_minimized(); });
}
Result<bool> WebviewWindow::is_visible() const {
  return query<bool>(runtime_, native_, [](NativeWindow& w) { return w.is_visible(); });
}
Result<PhysicalSize> WebviewWindow::inner_size() const {
  return query<PhysicalSize>(runtime_, native_, [](NativeWindow& w) { return w.inner_size(); });
}
Result<std::optional<PhysicalPosition>> WebviewWindow::outer_position() const {
  return query<std::optional<PhysicalPosition>>(runtime_, native_, [](NativeWindow& w) { return w.outer_position(); });
}
Result<double> WebviewWindow::scale_factor() const {
  return query<double>(runtime_, native_, [](NativeWindow& w) { return w.scale_factor(); });
}

Result<std::vector<Monitor>> WebviewWindow::available_monitors() const {
  return query<std::vector<Monitor>>(runtime_, native_, [](NativeWindow& w) { return w.available_monitors(); });
}
Result<std::optional<Monitor>> WebviewWindow::current_monitor() const {
  return query<std::optional<Monitor>>(runtime_, native_, [](NativeWindow& w) { return w.current_monitor(); });
}
Result<std::optional<Monitor>> WebviewWindow::primary_monitor() const {
  return query<std::optional<Monitor>>(runtime_, native_, [](NativeWindow& w) { return w.primary_monitor(); });
}

Result<void> WebviewWindow::navigate(const base::Url& url) const {
  return command(runtime_, native_, [url](NativeWindow& w) { return w.navigate(url); });
}

Result<void> WebviewWindow::eval(std::string script) const {
  return command(runtime_, native_, [script = std::move(script)](NativeWindow& w) { return w.eval(script); });
}

Result<std::string> WebviewWindow::url() const {
  return query<std::string>(runtime_, native_, [](NativeWindow& w) { return w.url(); });
}

bool NavigationClaim::covers(const base::Url& target) const {
  return target.scheme() == scheme && target.has_host() && target.host_serialized() == host &&
         (any_port || target.port() == port) && target.pathname() == path;
}

bool is_claimed(const std::vector<NavigationClaim>& claims, const base::Url& target) {
  return std::any_of(claims.begin(), claims.end(), [&](const NavigationClaim& claim) { return claim.covers(target); });
}

}  // namespace skiff
