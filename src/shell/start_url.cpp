// The console start address and its origin.
#include "shell/start_url.h"

#include "base/env.h"
#include "base/url.h"
#include "mirva/deployment.h"
#include "shell/variant.h"

namespace shell {

std::string start_url() {
  base::EnvValue configured = base::read_env("MIRVA_ZURE_URL");
  if (configured.state == base::EnvState::Set) return std::move(configured.value);
  const char* host = dev_variant() ? mirva::deployment::kDevConsoleHost : mirva::deployment::kConsoleHost;
  return std::string("https://") + host + "/";
}

std::string console_origin() {
  std::string start = start_url();
  if (auto url = base::Url::parse(start)) return url->origin();
  while (!start.empty() && start.back() == '/') start.pop_back();
  return start;
}

}  // namespace shell
