// What the program and its web process extension tell each other: the
// start-up data the extension is given, a page call going to the program and
// the answer coming back, as typed messages page script never sees.
#pragma once

namespace skiff::gtk::page_call {

// The folder beside the program that holds the extension.
inline constexpr const char* kExtensionFolder = "skiff-web-extension";

// Start-up data: this run's invoke key and the bridge script.
inline constexpr const char* kStartupType = "(ss)";

// A page call: the call as JSON ({"cmd","args","key"}) and the address
// of the frame that made it, as the web process knows it.
inline constexpr const char* kCallName = "skiff.page-call";
inline constexpr const char* kCallType = "(ss)";

// The answer, sent as the call's reply: whether the command succeeded, and
// its result or refusal text as JSON.
inline constexpr const char* kAnswerName = "skiff.page-answer";
inline constexpr const char* kAnswerType = "(bs)";

}  // namespace skiff::gtk::page_call
