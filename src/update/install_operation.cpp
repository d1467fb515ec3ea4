// The install operation: work folder, installer file or unpacked archive,
// pre-exit hook and installer start; and the install thread's steps.
#include "update/install_operation.h"

#include <sodium.h>

#include "update/installer_command.h"
#include "update/resume_record.h"
#include "update/signature.h"
#include "update/work_folder.h"
#include "update/zip_archive.h"

namespace update {
namespace {

namespace fs = std::filesystem;

std::string random_suffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) return "AAAAAA";
  std::string out;
  for (int i = 0; i < 6; ++i) out += kChars[randombytes_uniform(sizeof(kChars) - 1)];
  return out;
}

}  // namespace

std::expected<fs::path, std::string> create_work_folder(const fs::path& temp_dir, std::string_view app_name,
                                                        std::string_view version) {
  const std::string prefix = std::string(app_name) + "-" + std::string(version) + "-updater-";
  for (int attempt = 0; attempt < 1 << 16; ++attempt) {
    const fs::path candidate = temp_dir / (prefix + random_suffix());
    auto made = make_new_private_folder(candidate);
    if (!made) return std::unexpected(std::move(made.error()));
    if (*made == NewFolder::Made) return candidate;
  }
  return std::unexpected(std::string("too many temporary files exist"));
}

std::expected<void, std::string> install_update(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                                                const fs::path& temp_dir_in, ShellExecutor& shell,
                                                const std::optional<std::string>& system_root) {
  auto kind = detect_package_kind(package);
  if (!kind) return std::unexpected(std::move(kind.error()));

  std::error_code ec;
  const fs::path temp_dir = fs::absolute(temp_dir_in, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  auto folder = create_work_folder(temp_dir, update.app_name, update.version);
  if (!folder) return std::unexpected(std::move(folder.error()));

  fs::path installer;
  InstallerKind installer_kind = InstallerKind::Nsis;
  std::optional<fs::path> written_installer;
  if (*kind == PackageKind::Zip) {
    // The work folder and what was unpacked into it stay, refused or not.
    if (auto ok = unpack_zip(package, *folder); !ok) return std::unexpected(std::move(ok.error()));
    fs::directory_iterator it(*folder, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // The text after the last dot of the name (path::extension() gives
      // nothing for a name like ".exe").
      const std::string name = it->path().filename().string();
      const std::size_t dot = name.rfind('.');
      const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
      if (ext != "exe" && ext != "msi") continue;
      // Only a file can be started: a folder named "setup.exe/" is none. A
      // link counts by what it names, which the unpacking kept inside.
      std::error_code type_error;
      if (it->status(type_error).type() != fs::file_type::regular) continue;
      installer = it->path();
      installer_kind = ext == "msi" ? InstallerKind::Msi : InstallerKind::Nsis;
      break;
    }
    if (ec) return std::unexpected(os_error_text(ec.value()));
    if (installer.empty()) return std::unexpected(std::string("binary for the current target not found in the archive"));
    // The installer is ours to run, whatever modes the archive carried (an
    // archive made on Windows carries none). A link is left as it is.
    if (fs::symlink_status(installer, ec).type() == fs::file_type::regular) {
      if (auto ok = make_owner_executable(installer); !ok) return std::unexpected(std::move(ok.error()));
    }
  } else {
    installer_kind = *kind == PackageKind::Msi ? InstallerKind::Msi : InstallerKind::Nsis;
    installer = *folder / (update.app_name + "-" + update.version + "-installer" +
                           (installer_kind == InstallerKind::Msi ? ".msi" : ".exe"));
    if (auto ok = write_new_file(installer, package, 0700); !ok) return std::unexpected(std::move(ok.error()));
    written_installer = installer;
  }

  if (update.before_exit) update.before_exit();

  const InstallerCommand command = build_installer_command(installer_kind, installer, update, system_root);
  auto started = shell.execute(command);
  if (!started) {
    if (written_installer) fs::remove(*written_installer, ec);
    return std::unexpected(std::move(started.error()));
  }
  return {};
}

InstallOutcome run_install(PendingUpdate& pending, std::string_view return_path, InstallEnvironment& env) {
  auto pair = pending.take();
  if (!pair) return InstallOutcome::NothingPending;

  if (auto path = env.resume_record_path()) write_resume_record(*path, env.unix_time_secs(), return_path);

  const AvailableUpdate& update = pair->first;
  const auto signed_version = update.require_signed_version ? SignedVersion::Required : SignedVersion::Optional;
  std::expected<void, std::string> result =
      verify_package_signature(pair->second, update.pubkey, update.signature, update.version, signed_version);
  if (result) {
    auto temp_dir = env.temp_dir();
    if (!temp_dir) {
      result = std::unexpected(std::move(temp_dir.error()));
    } else {
      result = install_update(update, pair->second, *temp_dir, env.shell(), env.system_root());
    }
  }
  if (result) {
    env.exit_process(0);
    return InstallOutcome::Started;
  }

  env.write_error_line("[updater] 설치 실패: " + result.error() + "\n");
  pending.store(std::move(*pair));
  return InstallOutcome::Failed;
}

}  // namespace update
