#include "skiff/gtk/web_extension/frame_bridge.h"

#include <jsc/jsc.h>

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>

#include "skiff/gtk/glib_handles.h"
#include "skiff/gtk/page_call_messages.h"

namespace skiff::gtk::web_extension {
namespace {

// The frame a bridge was made for, held weakly: a frame that is gone speaks
// no more.
struct FrameLink {
  const BridgeSetup* setup;
  guint64 page_id;
  GWeakRef frame;
};

void free_link(gpointer data) {
  auto* link = static_cast<FrameLink*>(data);
  g_weak_ref_clear(&link->frame);
  delete link;
}

// One call on its way: where it came from and how its promise settles.
struct PendingCall {
  PendingCall(JSCContext* asking, WebKitFrame* from) : context(JSC_CONTEXT(g_object_ref(asking))) {
    g_weak_ref_init(&frame, from);
  }
  ~PendingCall() { g_weak_ref_clear(&frame); }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  GWeakRef frame;
  GObjectPtr<JSCContext> context;
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
};

void keep_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  call->resolve.reset(JSC_VALUE(g_object_ref(resolve)));
  call->reject.reset(JSC_VALUE(g_object_ref(reject)));
}

void settle(JSCValue* settler, JSCValue* value) {
  if (settler != nullptr) GObjectPtr<JSCValue>(jsc_value_function_call(settler, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

// The exception the page's values raised, taken out of the context.
std::string take_exception(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  std::string text = exception != nullptr ? jsc_exception_get_message(exception) : "the call cannot be sent";
  jsc_context_clear_exception(context);
  return text;
}

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The call as the program reads it, with the key added here.
std::expected<std::string, std::string> call_body(const BridgeSetup& setup, JSCContext* context, JSCValue* cmd,
                                                  JSCValue* args) {
  GCharPtr name(jsc_value_to_string(cmd));
  if (jsc_context_get_exception(context) != nullptr || !name) return std::unexpected(take_exception(context));
  std::string args_json = "{}";
  if (!jsc_value_is_undefined(args)) {
    GCharPtr json(jsc_value_to_json(args, 0));
    if (jsc_context_get_exception(context) != nullptr) return std::unexpected(take_exception(context));
    args_json = json ? json.get() : "null";
  }
  const std::string body = R"({"cmd":)" + json_string(name.get()) + R"(,"key":)" + json_string(setup.invoke_key) +
                           R"(,"args":)" + args_json + "}";
  GCharPtr valid(g_utf8_make_valid(body.data(), static_cast<gssize>(body.size())));
  return std::string(valid.get());
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  GErrorPtr error(raw_error);
  // No answer: the program dropped the call, or the page is not in a window
  // of the program's.
  if (!reply || g_strcmp0(webkit_user_message_get_name(reply.get()), page_call::kAnswerName) != 0) return;
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_call::kAnswerType))) return;
  gboolean ok = FALSE;
  const char* json = nullptr;
  g_variant_get(parameters, "(b&s)", &ok, &json);
  // Only to the document that asked: its frame is still there and still shows it.
  GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&call->frame)));
  if (!frame) return;
  GObjectPtr<JSCContext> now(webkit_frame_get_js_context(frame.get()));
  if (now.get() != call->context.get()) return;
  GObjectPtr<JSCValue> value(jsc_value_new_from_json(call->context.get(), json));
  jsc_context_clear_exception(call->context.get());
  if (!value) value.reset(jsc_value_new_undefined(call->context.get()));
  settle(ok ? call->resolve.get() : call->reject.get(), value.get());
}

// The page's post(cmd, args): the promise of the call's answer.
JSCValue* on_post(JSCValue* cmd, JSCValue* args, gpointer data) {
  const auto* link = static_cast<const FrameLink*>(data);
  JSCContext* context = jsc_context_get_current();
  GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(const_cast<GWeakRef*>(&link->frame))));
  auto call = std::make_unique<PendingCall>(context, frame.get());
  JSCValue* promise = jsc_value_new_promise(context, keep_settlers, call.get());
  WebKitWebPage* page = webkit_web_extension_get_page(link->setup->extension, link->page_id);
  const char* caller = frame ? webkit_frame_get_uri(frame.get()) : nullptr;
  // A call whose sender cannot be named is not sent, and never settles: its
  // frame is gone, or the bridge is an old document's (kept by another
  // window after its frame moved on), which the frame's address no longer names.
  if (!frame || page == nullptr || caller == nullptr || !g_utf8_validate(caller, -1, nullptr)) return promise;
  if (GObjectPtr<JSCContext> now(webkit_frame_get_js_context(frame.get())); now.get() != context) return promise;
  auto body = call_body(*link->setup, context, cmd, args);
  if (!body) {
    GObjectPtr<JSCValue> text(jsc_value_new_string(context, body.error().c_str()));
    settle(call->reject.get(), text.get());
    return promise;
  }
  WebKitUserMessage* message =
      webkit_user_message_new(page_call::kCallName, g_variant_new(page_call::kCallType, body->c_str(), caller));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_answer, call.release());
  return promise;
}

}  // namespace

void install_frame_bridge(const BridgeSetup& setup, WebKitWebPage* page, WebKitFrame* frame,
                          WebKitScriptWorld* world) {
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  auto* link = new FrameLink{&setup, webkit_web_page_get_id(page), {}};
  g_weak_ref_init(&link->frame, frame);
  GObjectPtr<JSCValue> post(jsc_value_new_function(context.get(), nullptr, G_CALLBACK(on_post), link, free_link,
                                                   JSC_TYPE_VALUE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  GObjectPtr<JSCValue> install(jsc_context_evaluate_with_source_uri(
      context.get(), setup.script.data(), static_cast<gssize>(setup.script.size()), "skiff://localhost/bridge.js", 1));
  if (install && jsc_value_is_function(install.get())) {
    GObjectPtr<JSCValue> done(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, post.get(), G_TYPE_NONE));
  }
  jsc_context_clear_exception(context.get());
}

}  // namespace skiff::gtk::web_extension
