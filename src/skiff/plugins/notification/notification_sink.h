// Where notifications go: the desktop's notification service, or a
// recording fake in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/types.h"

namespace skiff::plugins::notification {

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> icon;
  friend bool operator==(const Notification&, const Notification&) = default;
};

class NotificationSink {
 public:
  virtual ~NotificationSink() = default;
  // Once, before the first notification; `app_name` names the sender.
  virtual Result<void> start(std::string_view app_name) = 0;
  virtual Result<void> show(const Notification& notification) = 0;
  // Closes every notification shown and still open.
  virtual void close_all() = 0;
};

// libnotify (notify_init once, then one NotifyNotification per show).
std::shared_ptr<NotificationSink> make_libnotify_sink();

class RecordingSink : public NotificationSink {
 public:
  Result<void> start(std::string_view app_name) override {
    started_with.emplace_back(app_name);
    return {};
  }
  Result<void> show(const Notification& notification) override {
    shown.push_back(notification);
    ++open;
    return {};
  }
  void close_all() override {
    ++close_calls;
    open = 0;
  }
  std::vector<std::string> started_with;
  std::vector<Notification> shown;
  int open = 0;
  int close_calls = 0;
};

}  // namespace skiff::plugins::notification
