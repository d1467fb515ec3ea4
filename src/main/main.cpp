// Entry point of mirva-desk.
#include <string>
#include <vector>

#include "main/app_main.h"
#include "main/standard_streams.h"
#include "skiff/fatal.h"

namespace {

void fill_standard_streams(int, char**, char**) { mirva::open_missing_standard_streams(); }

}  // namespace

// Runs before the constructors of every library the program loads, so that
// none of them can open a file on the number of a closed standard stream.
[[gnu::section(".preinit_array"), gnu::used]] static void (*const kFillStandardStreams)(int, char**, char**) =
    fill_standard_streams;

int main(int argc, char** argv) {
  skiff::set_thread_name("main");
  mirva::app_main(std::vector<std::string>(argv, argv + argc));
}
