// The GTK main loop: run, quit, and tasks posted from any thread.
#include "skiff/gtk/main_loop.h"

#include <gtk/gtk.h>

#include <memory>

namespace skiff::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task_once(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

// Queues a task as an idle source of the default main context; thread-safe.
void queue_task(gint priority, Task task) {
  g_idle_add_full(priority, run_task_once, new Task(std::move(task)), delete_task);
}

}  // namespace

void run_on_main_thread(std::thread::id main_thread, std::function<void()> task) {
  if (std::this_thread::get_id() == main_thread) {
    task();
  } else {
    queue_task(G_PRIORITY_DEFAULT, std::move(task));
  }
}

MainLoop::MainLoop(GtkState gtk) : main_thread_(std::this_thread::get_id()), gtk_(gtk) {}

int MainLoop::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(phase_mutex_);
    if (phase_ != Phase::NotStarted) return exit_code_;
    if (quit_before_run_) {
      phase_ = Phase::Ended;
      return exit_code_;
    }
    phase_ = Phase::Running;
  }
  // Before the tasks posted so far, which wait at the default priority.
  queue_task(G_PRIORITY_HIGH, std::move(on_ready));
  if (gtk_ == GtkState::Ready) {
    gtk_main();
  } else {
    plain_loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(plain_loop_);
    g_main_loop_unref(plain_loop_);
    plain_loop_ = nullptr;
  }
  std::lock_guard lock(phase_mutex_);
  phase_ = Phase::Ended;
  return exit_code_;
}

void MainLoop::quit(int code) {
  exit_code_ = code;
  std::lock_guard lock(phase_mutex_);
  if (phase_ != Phase::Running) {
    quit_before_run_ = true;
    return;
  }
  if (plain_loop_ != nullptr) {
    g_main_loop_quit(plain_loop_);
  } else if (gtk_main_level() > 0) {
    gtk_main_quit();
  }
}

bool MainLoop::post(std::function<void()> task) {
  std::lock_guard lock(phase_mutex_);
  if (phase_ == Phase::Ended) return false;
  queue_task(G_PRIORITY_DEFAULT, std::move(task));
  return true;
}

}  // namespace skiff::gtk
