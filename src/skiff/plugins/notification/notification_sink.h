// Where notifications go: the desktop's notification service, or a
// recording fake in tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/types.h"

namespace skiff::plugins::notification {

// One notification as the page gave it: plain text, already bounded.
struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> icon;  // as the page gave it; the sink decides what it can show
  friend bool operator==(const Notification&, const Notification&) = default;
};

// Who sends: the product name and the application's desktop entry (its
// identifier, the name of "<identifier>.desktop").
struct Sender {
  std::string app_name;
  std::string desktop_entry;
};

// The outcome of one show, once the desktop has taken or refused it.
using ShowDone = std::function<void(Result<void>)>;

class NotificationSink {
 public:
  virtual ~NotificationSink() = default;
  // Once, before the first notification.
  virtual Result<void> start(const Sender& sender) = 0;
  // Hands the notification on and returns at once; `done` runs once, on the
  // main thread, when the desktop has answered.
  virtual void show(const Notification& notification, ShowDone done) = 0;
  // Closes the notifications shown and still open.
  virtual void close_all() = 0;
};

// The desktop's notification server over the session bus
// (org.freedesktop.Notifications).
std::shared_ptr<NotificationSink> make_dbus_sink();

class RecordingSink : public NotificationSink {
 public:
  Result<void> start(const Sender& sender) override {
    started_with.push_back(sender.app_name + " " + sender.desktop_entry);
    return {};
  }
  // Answers at once, or keeps the answer for the test to give when `hold`.
  void show(const Notification& notification, ShowDone done) override {
    shown.push_back(notification);
    ++open;
    if (hold) {
      held.push_back(std::move(done));
    } else {
      done({});
    }
  }
  void close_all() override {
    ++close_calls;
    open = 0;
  }
  std::vector<std::string> started_with;
  std::vector<Notification> shown;
  bool hold = false;
  std::vector<ShowDone> held;
  int open = 0;
  int close_calls = 0;
};

}  // namespace skiff::plugins::notification
