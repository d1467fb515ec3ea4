// The pending-update state: every operation is one short critical section.
#include "update/pending_update.h"

namespace update {

bool PendingUpdate::has_update() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value();
}

std::optional<std::string> PendingUpdate::pending_version() const {
  std::lock_guard lock(mutex_);
  if (!pending_) return std::nullopt;
  return pending_->first.version;
}

std::optional<PendingPair> PendingUpdate::take() {
  std::optional<PendingPair> out;
  {
    std::lock_guard lock(mutex_);
    out.swap(pending_);
  }
  return out;
}

void PendingUpdate::store(PendingPair pair) {
  std::optional<PendingPair> dropped(std::move(pair));
  {
    std::lock_guard lock(mutex_);
    dropped.swap(pending_);
  }
  // The replaced pair (if any) is released here, outside the lock.
}

}  // namespace update
