// The notification plugin: the page's notification commands, shown as
// desktop notifications.
#pragma once

#include <memory>

#include "skiff/plugin.h"
#include "skiff/plugins/notification/notification_sink.h"

namespace skiff::plugins::notification {

// The plugin with the desktop's notification server.
std::shared_ptr<Plugin> init();
// The plugin with a sink of the caller's choice.
std::shared_ptr<Plugin> init(std::shared_ptr<NotificationSink> sink);

}  // namespace skiff::plugins::notification
