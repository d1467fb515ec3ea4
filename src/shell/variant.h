// The process-wide development-variant flag: written once at start-up, read anywhere.
#pragma once

namespace shell {

// Records the variant; only the first call has an effect.
void set_dev_variant(bool dev);

// True in the development variant; false when the flag was never set.
bool dev_variant();

}  // namespace shell
