// The page notice script for a pending version.
#include "base/json_string.h"
#include "update/page_notice.h"

namespace update {

std::string update_notice_script(std::string_view version) {
  return "window.__dodovUzovtopUpdate={version:" + base::json_quote(version) +
         "};window.dispatchEvent(new Event('mirva:desktop-update'));";
}

}  // namespace update
