// Named events: listeners run on the emitting thread, in registration
// order, with no lock held while they run.
#include "skiff/app.h"
#include "skiff/app_core.h"

namespace skiff {

std::uint64_t AppHandle::listen(std::string event, EventHandler handler) const {
  std::lock_guard lock(core_->events_mutex);
  const std::uint64_t id = core_->next_listener_id++;
  core_->event_listeners.push_back({id, std::move(event), std::move(handler)});
  return id;
}

void AppHandle::unlisten(std::uint64_t id) const {
  std::lock_guard lock(core_->events_mutex);
  std::erase_if(core_->event_listeners, [id](const detail::EventListener& l) { return l.id == id; });
}

Result<void> AppHandle::emit(std::string_view event, std::string_view payload) const {
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(core_->events_mutex);
    for (const auto& listener : core_->event_listeners) {
      if (listener.event == event && listener.handler) handlers.push_back(listener.handler);
    }
  }
  for (const auto& handler : handlers) handler(payload);
  return {};
}

}  // namespace skiff
