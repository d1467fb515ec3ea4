// The bridge in one frame of a page: the page's invoke function, each call
// sent to the program with the frame's own address, and each answer handed
// back to the document of that frame that asked, and to no other.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace skiff::gtk::web_extension {

// What every frame's bridge shares in this web process.
struct BridgeSetup {
  WebKitWebExtension* extension = nullptr;
  std::string invoke_key;
  std::string script;
};

// Gives the frame's new window object its bridge (window-object-cleared).
void install_frame_bridge(const BridgeSetup& setup, WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world);

}  // namespace skiff::gtk::web_extension
