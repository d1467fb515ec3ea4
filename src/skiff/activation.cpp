// The process's activation tokens, shared between the channel threads and the
// main thread.
#include "skiff/activation.h"

#include <mutex>
#include <utility>

namespace skiff {
namespace {

struct Tokens {
  std::mutex mutex;  // guards both
  std::optional<std::string> launch;
  std::optional<std::string> handed_over;
};

Tokens& tokens() {
  static Tokens instance;
  return instance;
}

}  // namespace

bool is_usable_activation_token(std::string_view token) {
  if (token.empty() || token.size() > 512) return false;
  for (const char c : token) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

void set_launch_activation_token(std::string token) {
  std::lock_guard guard(tokens().mutex);
  if (is_usable_activation_token(token)) {
    tokens().launch = std::move(token);
  } else {
    tokens().launch.reset();
  }
}

std::optional<std::string> launch_activation_token() {
  std::lock_guard guard(tokens().mutex);
  return tokens().launch;
}

void offer_activation_token(std::string token) {
  if (!is_usable_activation_token(token)) return;
  std::lock_guard guard(tokens().mutex);
  tokens().handed_over = std::move(token);
}

std::optional<std::string> take_activation_token() {
  std::lock_guard guard(tokens().mutex);
  return std::exchange(tokens().handed_over, std::nullopt);
}

}  // namespace skiff
