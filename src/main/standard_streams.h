// Standard streams for a program that the desktop may start without them.
#pragma once

namespace mirva {

// Opens /dev/null onto each of the descriptors 0, 1 and 2 that is closed.
// Without it the next file, socket or display connection the process opens
// takes that number, and a line written to standard error lands inside it.
void open_missing_standard_streams();

}  // namespace mirva
