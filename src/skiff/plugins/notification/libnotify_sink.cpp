// Notifications through libnotify: notify_init once, one NotifyNotification
// per notification, kept until closed.
#include <libnotify/notify.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skiff/plugins/notification/notification_sink.h"

namespace skiff::plugins::notification {
namespace {

struct ObjectUnref {
  void operator()(NotifyNotification* object) const { g_object_unref(object); }
};
using NotificationPtr = std::unique_ptr<NotifyNotification, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

class LibnotifySink : public NotificationSink {
 public:
  LibnotifySink() = default;
  LibnotifySink(const LibnotifySink&) = delete;
  LibnotifySink& operator=(const LibnotifySink&) = delete;
  ~LibnotifySink() override {
    std::lock_guard guard(mutex_);
    shown_.clear();
  }

  Result<void> start(std::string_view app_name) override {
    if (notify_is_initted()) return {};
    const std::string name(app_name);
    if (!notify_init(name.c_str())) return std::unexpected("cannot start the desktop notification service");
    return {};
  }

  Result<void> show(const Notification& notification) override {
    if (!notify_is_initted()) return std::unexpected("the desktop notification service is not started");
    NotificationPtr shown(notify_notification_new(notification.title.c_str(), notification.body.c_str(),
                                                  notification.icon ? notification.icon->c_str() : nullptr));
    if (!shown) return std::unexpected("cannot create a notification");
    GError* raw = nullptr;
    const gboolean ok = notify_notification_show(shown.get(), &raw);
    ErrorPtr error(raw);
    if (!ok) return std::unexpected(error ? std::string(error->message) : std::string("cannot show the notification"));
    std::lock_guard guard(mutex_);
    shown_.push_back(std::move(shown));
    return {};
  }

  void close_all() override {
    std::vector<NotificationPtr> closing;
    {
      std::lock_guard guard(mutex_);
      closing.swap(shown_);
    }
    for (const NotificationPtr& shown : closing) notify_notification_close(shown.get(), nullptr);
  }

 private:
  std::mutex mutex_;  // guards shown_
  std::vector<NotificationPtr> shown_;
};

}  // namespace

std::shared_ptr<NotificationSink> make_libnotify_sink() { return std::make_shared<LibnotifySink>(); }

}  // namespace skiff::plugins::notification
