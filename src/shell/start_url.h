// The console address the program starts at, and its origin.
#pragma once

#include <string>

namespace shell {

// MIRVA_ZURE_URL when set to valid UTF-8 (unchanged, even empty), else the
// development or production console URL ("https://<host>/").
std::string start_url();

// The ASCII serialization of start_url()'s origin ("null" when opaque), or,
// when start_url() is not an absolute URL, that text without trailing "/".
std::string console_origin();

}  // namespace shell
