// Hand-over from a later start, and registration of the program's URL schemes.
#pragma once

#include <string>
#include <vector>

#include "skiff/app.h"

namespace shell {

// A later start handed over its arguments (program first) and working
// directory: a single link of a configured scheme is passed on as a
// forwarded link; the main window is brought to the front in every case.
void handle_second_instance(const skiff::AppHandle& app, std::vector<std::string> args, std::string cwd);

// Registers every configured scheme in order; the first failure ends it.
skiff::Result<void> register_url_schemes(const skiff::AppHandle& app);

}  // namespace shell
