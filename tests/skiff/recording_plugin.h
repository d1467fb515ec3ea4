// A plugin for tests that writes every call it gets into a shared journal.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "skiff/app.h"
#include "skiff/plugin.h"

namespace skiff::test {

// The calls of every recording plugin, in the order they came.
class Journal {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;  // guards lines_
  std::vector<std::string> lines_;
};

class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::string name, std::shared_ptr<Journal> journal) : name_(std::move(name)), journal_(std::move(journal)) {}

  std::string_view name() const override { return name_; }

  Result<void> initialize(const AppHandle&, const nlohmann::json& config) override {
    journal_->add(name_ + " initialize " + config.dump());
    if (init_error) return std::unexpected(*init_error);
    return {};
  }
  std::vector<std::string> page_scripts() const override { return scripts; }
  void on_window_created(const AppHandle&, const WebviewWindow& window) override {
    journal_->add(name_ + " window_created " + window.label());
  }
  void on_window_event(const AppHandle&, const WebviewWindow& window, const WindowEvent& event) override {
    static constexpr const char* kNames[] = {"moved", "resized", "close_requested", "destroyed"};
    journal_->add(name_ + " window_event " + window.label() + " " + kNames[event.index()]);
  }
  void on_exit(const AppHandle&) override { journal_->add(name_ + " exit"); }
  void cleanup_before_exit(const AppHandle&) override { journal_->add(name_ + " cleanup"); }
  std::optional<Result<nlohmann::json>> invoke(const AppHandle&, const InvokeRequest& request) override {
    journal_->add(name_ + " invoke " + request.command + " " + request.args.dump() + " from " + request.caller_url);
    if (request.command == "notify") return Result<nlohmann::json>(nlohmann::json{{"shown", true}});
    if (request.command == "is_permission_granted") return Result<nlohmann::json>(std::unexpected(std::string("no bus")));
    return std::nullopt;
  }

  std::optional<std::string> init_error;
  std::vector<std::string> scripts;

 private:
  std::string name_;
  std::shared_ptr<Journal> journal_;
};

}  // namespace skiff::test
