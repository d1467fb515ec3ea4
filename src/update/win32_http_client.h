// The Windows realization of the updater's HTTP client, over WinHTTP.
#pragma once

#include <chrono>
#include <memory>

#include "update/http_client.h"

namespace update {

struct WinHttpClientOptions {
  // A request that receives nothing for this long fails: before its answer
  // as an error sending the request, inside a 2xx body as a body error (the
  // same minute as the Linux client's, for the same reasons).
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
};

// TLS verified by the system against its certificate store with host-name
// checks, redirects followed here (at most ten, never from HTTPS to
// anything else), and the system proxy rules asked for every URL (see
// win32_system_proxy.h). A transfer has no limit on its total time, only on
// a stall.
std::unique_ptr<HttpClient> make_winhttp_client(WinHttpClientOptions options = {});

}  // namespace update
