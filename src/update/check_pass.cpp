// One pass of the update service: endpoint override, the check against the
// endpoints, the download, the signature check and the hand-over to the
// pending-update state.
#include "update/check_pass.h"

#include "base/url.h"
#include "update/signature.h"

namespace update {
namespace {

constexpr std::string_view kInsecureEndpoint = "The configured updater endpoint must use a secure protocol like `https`.";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Control characters, "+", DEL and non-ASCII bytes percent-encoded.
std::string encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : version) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '+' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Builds the updater: endpoints present, and the executable's folder known.
std::expected<void, std::string> build_updater(const UpdaterSettings& settings, PassEnvironment& env) {
  if (settings.endpoints.empty()) return std::unexpected(std::string("Updater does not have any endpoints set."));
  auto exe = env.current_exe();
  if (!exe) return std::unexpected(std::move(exe.error()));
  if (!exe->has_parent_path()) return std::unexpected(std::string("Failed to determine updater package extract path."));
  return {};
}

std::expected<std::optional<AvailableUpdate>, std::string> decide(ReleaseManifest manifest,
                                                                  const UpdaterSettings& settings) {
  auto running = base::SemVer::parse(settings.current_version);
  if (!running) return std::unexpected(std::move(running.error()));
  const auto downgrades = settings.allow_downgrades ? Downgrades::Allowed : Downgrades::Refused;
  if (!is_update(manifest.version, *running, downgrades)) return std::optional<AvailableUpdate>{};
  auto entry = select_platform_entry(manifest, settings.target);
  if (!entry) return std::unexpected(std::move(entry.error()));

  AvailableUpdate update;
  update.version = manifest.version.to_string();
  update.current_version = settings.current_version;
  update.notes = std::move(manifest.notes);
  update.pub_date = std::move(manifest.pub_date);
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.raw_json = std::move(manifest.raw_json);
  update.pubkey = settings.pubkey;
  update.require_signed_version = settings.require_signed_version;
  update.install_mode = settings.install_mode;
  update.installer_args = settings.installer_args;
  update.app_name = settings.app_name;
  update.relaunch_args = settings.relaunch_args;
  update.before_exit = settings.before_exit;
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace

std::string expand_endpoint_template(std::string_view endpoint, std::string_view current_version,
                                     const PlatformTarget& target) {
  const std::string version = encode_version(current_version);
  const std::string target_name = target.custom_target.value_or(target.os);
  const std::string bundle_type = target.installer_kind.value_or("unknown");
  std::string url(endpoint);
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url, "%7B%7Btarget%7D%7D", target_name);
  replace_all(url, "%7B%7Barch%7D%7D", target.arch);
  replace_all(url, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(url, "{{current_version}}", version);
  replace_all(url, "{{target}}", target_name);
  replace_all(url, "{{arch}}", target.arch);
  replace_all(url, "{{bundle_type}}", bundle_type);
  return url;
}

std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                            HttpClient& http) {
  std::optional<std::string> remembered;
  for (const auto& endpoint : settings.endpoints) {
    auto url = base::Url::parse(expand_endpoint_template(endpoint, settings.current_version, settings.target));
    if (!url) return std::unexpected(std::move(url.error()));

    auto response = http.get(url->href(), "application/json");
    if (!response) {
      // A 2xx body that broke off ends the check; a failure before any
      // answer is remembered and the next endpoint tried.
      if (response.error().kind == HttpFailure::Body) return std::unexpected(response.error().text());
      remembered = response.error().text();
      continue;
    }
    const long status = response->status;
    if (status < 200 || status > 299) continue;
    if (status == 204) return std::optional<AvailableUpdate>{};

    auto manifest = read_release_manifest(response->body);
    if (!manifest) {
      if (manifest.error().kind == ManifestFailure::NotJson) {
        return std::unexpected(HttpError{HttpFailure::Decode, response->url}.text());
      }
      remembered = std::move(manifest.error().reason);
      continue;
    }
    return decide(std::move(*manifest), settings);
  }
  return std::unexpected(remembered.value_or("Could not fetch a valid release JSON from the remote"));
}

std::expected<std::vector<std::uint8_t>, std::string> download_update(const AvailableUpdate& update, HttpClient& http) {
  auto url = base::Url::parse(update.download_url);
  if (!url || !url->has_host() || url->host_serialized().empty()) {
    return std::unexpected(HttpError{HttpFailure::Builder, update.download_url}.text());
  }
  auto response = http.get(url->href(), "application/octet-stream");
  if (!response) return std::unexpected(response.error().text());
  const long status = response->status;
  if (status < 200 || status > 299) {
    return std::unexpected("`Download request failed with status: " + std::to_string(status) + " " +
                           std::string(reason_phrase(status)) + "`");
  }
  const auto signed_version = update.require_signed_version ? SignedVersion::Required : SignedVersion::Optional;
  if (auto ok = verify_package_signature(response->body, update.pubkey, update.signature, update.version, signed_version);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return std::move(response->body);
}

std::expected<void, std::string> run_check_pass(PendingUpdate* pending, UpdaterSettings settings, PassEnvironment& env) {
  if (pending != nullptr && pending->has_update()) {
    env.announce();
    return {};
  }

  if (auto override_url = env.update_url_override()) {
    auto url = base::Url::parse(*override_url);
    if (!url) return std::unexpected(std::move(url.error()));
    if (!settings.dangerous_insecure_transport_protocol && url->scheme() != "https") {
      return std::unexpected(std::string(kInsecureEndpoint));
    }
    settings.endpoints = {url->href()};
  }

  if (auto built = build_updater(settings, env); !built) return std::unexpected(std::move(built.error()));

  auto found = check_for_update(settings, env.http());
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return {};
  AvailableUpdate update = std::move(**found);

  auto package = download_update(update, env.http());
  if (!package) return std::unexpected(std::move(package.error()));

  env.write_error_line("[updater] " + update.version + " 내려받음\n");
  if (pending != nullptr) pending->store(PendingPair(std::move(update), std::move(*package)));
  env.announce();
  return {};
}

}  // namespace update
