// The install thread's body and the resume record it leaves for the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "skiff/app.h"
#include "update/resume_record.h"  // resume_record_text, write_resume_record

namespace update {

// Takes the pending update, writes the resume record, verifies the package
// again and starts its installer; the process exits with status 0 once the
// installer has started. A failure is printed as "[updater] 설치 실패: ..."
// and the update is put back.
void install_pending_update(skiff::AppHandle app, std::string return_path);

// "resume-after-update.json" in the application's configuration folder, or
// nothing when that folder cannot be resolved. Touches nothing.
std::optional<std::filesystem::path> resume_record_path(const skiff::AppHandle& app);

}  // namespace update
