// The GTK main loop: run, quit, and tasks posted from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

// GLib and GTK types, named without their headers.
struct _GMainLoop;

namespace skiff::gtk {

enum class GtkState { Ready, Unavailable };

// Runs the task now when called on `main_thread`, else queues it on the
// default main context (GTK objects may only be touched there).
void run_on_main_thread(std::thread::id main_thread, std::function<void()> task);

class MainLoop {
 public:
  // The calling thread becomes the main thread.
  explicit MainLoop(GtkState gtk);
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Runs the loop on the calling thread; `on_ready` runs from the loop before
  // any posted task. Returns the code given to quit().
  int run(std::function<void()> on_ready);
  // Ends the loop with the code; given before run(), run() returns at once.
  void quit(int code);
  // Queues the task on the main loop (also from the main thread itself, where
  // it runs after the current event); false once the loop has ended.
  bool post(std::function<void()> task);
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  enum class Phase { NotStarted, Running, Ended };

  const std::thread::id main_thread_;
  const GtkState gtk_;
  ::_GMainLoop* plain_loop_ = nullptr;  // used when GTK could not start

  std::mutex phase_mutex_;  // guards phase_, so no task is queued after the loop ended
  Phase phase_ = Phase::NotStarted;

  // Main thread only.
  int exit_code_ = 0;
  bool quit_before_run_ = false;
};

}  // namespace skiff::gtk
