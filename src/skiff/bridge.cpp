// The page-command bridge: the bridge script, and the decision and answer of
// every call a frame of the page makes.
#include <string>
#include <string_view>

#include "base/json_nesting.h"
#include "config/access_policy.h"
#include "embed/bridge_js.embed.h"
#include "skiff/app_core.h"
#include "skiff/json_surrogates.h"

namespace skiff::detail {
namespace {

// How deeply a page call may nest, the call's own object included: the
// bound for all outside JSON. The commands' arguments nest three levels at
// most; copying, dumping and the commands' own reading of the arguments
// recurse once per level, so a bound keeps every message, however shaped,
// within a few kilobytes of stack.
constexpr std::size_t kMaxCallNesting = base::kMaxJsonNesting;

// One page call as the web process extension sends it.
struct PageCall {
  std::string cmd;
  nlohmann::json args;
  std::string key;
  // The message nests deeper than kMaxCallNesting; args is then incomplete.
  bool too_deep = false;
};

std::optional<PageCall> parse_page_call(std::string_view body) {
  // A string the page cut inside a surrogate pair is still a call: its
  // unpaired halves become U+FFFD, as the browser's own UTF-8 encoding makes them.
  auto [message, too_deep] = base::parse_json_depth_bounded(replace_lone_surrogate_escapes(body), kMaxCallNesting);
  if (!message.is_object()) return std::nullopt;
  const auto cmd = message.find("cmd");
  const auto key = message.find("key");
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  if (key == message.end() || !key->is_string()) return std::nullopt;
  PageCall call{std::move(cmd->get_ref<std::string&>()), nlohmann::json::object(),
                std::move(key->get_ref<std::string&>()), too_deep};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) call.args = std::move(*args);
  return call;
}

std::string too_deep_text(std::string_view cmd) {
  return "invalid args for command `" + std::string(cmd) + "`: nested deeper than " +
         std::to_string(kMaxCallNesting - 1) + " levels";
}

std::string to_script_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void settle(const BridgeReply& reply, bool ok, const nlohmann::json& value) { reply(ok, to_script_json(value)); }

using Answer = Result<nlohmann::json>;

// The "app" group.
Answer app_command(const AppHandle& app, std::string_view command) {
  if (command == "version") return nlohmann::json(app.package_info().version.to_string());
  return std::unexpected(config::command_not_found(command));
}

Answer unit_answer(Result<void> done) {
  if (!done) return std::unexpected(done.error());
  return nlohmann::json(nullptr);
}

// The "window" group, on the calling window.
Answer window_command(const AppHandle& app, const WebviewWindow& window, std::string_view command,
                      const nlohmann::json& args) {
  auto& native = *window.native();
  if (command == "start_dragging") return unit_answer(native.start_dragging());
  if (command == "internal_toggle_maximize" || command == "toggle_maximize") {
    return unit_answer(native.toggle_maximize());
  }
  if (command == "set_badge_count") {
    std::optional<std::int64_t> count;
    if (auto value = args.find("count"); value != args.end() && !value->is_null()) {
      if (!value->is_number_integer()) {
        return std::unexpected(std::string("invalid args `count` for command `set_badge_count`: expected an integer"));
      }
      count = value->get<std::int64_t>();
    }
    return unit_answer(app.core()->runtime->set_badge_count(count));
  }
  return std::unexpected(config::command_not_found(command));
}

// Settles the call through its reply, now or once a plugin answers it later.
InvokeResponder respond_through(const BridgeReply& reply) {
  return [reply](Answer answer) {
    if (answer) {
      settle(reply, true, *answer);
    } else {
      settle(reply, false, answer.error());
    }
  };
}

// The answer, or std::nullopt when a plugin answers later.
std::optional<Answer> dispatch(const AppHandle& app, const WebviewWindow& window, PageCall& call,
                               const std::string& page_url, config::Dispatch decision, const BridgeReply& reply) {
  // The program defines no commands of its own.
  if (decision.plugin.empty()) return std::unexpected(config::command_not_found(call.cmd));
  if (decision.plugin == "app") return app_command(app, decision.command);
  if (decision.plugin == "window") return window_command(app, window, decision.command, call.args);
  for (const auto& plugin : app.plugins()) {
    if (plugin->name() != decision.plugin) continue;
    InvokeRequest request{decision.command, std::move(call.args), window, page_url, std::move(decision.grants)};
    if (plugin->invoke_later(app, request, respond_through(reply))) return std::nullopt;
    auto answer = plugin->invoke(app, request);
    if (!answer) return std::unexpected(config::command_not_found(decision.command));
    return std::move(*answer);
  }
  return std::unexpected(config::plugin_not_found(decision.plugin));
}

}  // namespace

std::string bridge_script() {
  const auto bytes = embedded::bridge_js();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void handle_bridge_message(const AppHandle& app, const WebviewWindow& window, const std::string& body,
                           const std::string& page_url, const BridgeReply& reply) {
  auto call = parse_page_call(body);
  if (!call) return;
  const std::string& label = window.label();
  auto decision = config::check_command_access(
      app.context().authority.policy, config::LocalOrigin{{}, "skiff://localhost/"},
      config::CommandRequest{call->cmd, page_url, label, label, call->key, app.core()->invoke_key});
  if (std::holds_alternative<config::Dropped>(decision)) return;
  if (const auto* refused = std::get_if<config::Refused>(&decision)) {
    settle(reply, false, refused->text);
    return;
  }
  if (call->too_deep) {
    settle(reply, false, too_deep_text(call->cmd));
    return;
  }
  auto answer = dispatch(app, window, *call, page_url, std::move(std::get<config::Dispatch>(decision)), reply);
  if (answer) respond_through(reply)(std::move(*answer));
}

}  // namespace skiff::detail
