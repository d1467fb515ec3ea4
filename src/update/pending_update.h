// The downloaded, verified update waiting to be installed, shared by the
// update thread, the install thread and the page notice.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/available_update.h"

namespace update {

// The update record and the complete package bytes.
using PendingPair = std::pair<AvailableUpdate, std::vector<std::uint8_t>>;

// Managed state of the application (registered empty by the setup step).
// Every method holds the lock only for a test, a copy of the version or a
// move of the pair: never across another lock, a wait, the updater, a window
// lookup or a script evaluation.
class PendingUpdate {
 public:
  PendingUpdate() = default;
  PendingUpdate(const PendingUpdate&) = delete;
  PendingUpdate& operator=(const PendingUpdate&) = delete;

  bool has_update() const;
  // A copy of the pending version, or nothing when no update is pending.
  std::optional<std::string> pending_version() const;
  // Takes the pair out, leaving the state empty.
  std::optional<PendingPair> take();
  // Stores the pair, dropping whatever was held.
  void store(PendingPair pair);

 private:
  mutable std::mutex mutex_;  // guards pending_
  std::optional<PendingPair> pending_;
};

}  // namespace update
