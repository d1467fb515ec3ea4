// Activation tokens: what lets a window manager or compositor accept that a
// window comes to the front (an X11 startup id, a Wayland xdg-activation
// token). A process has the one of its own launch, and a first instance may
// be handed one by a later start for its next bring-to-front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skiff {

// The token this process was launched with; the backend records it before
// the toolkit takes it out of the environment. An unusable one (or none)
// leaves the process without.
void set_launch_activation_token(std::string token);
std::optional<std::string> launch_activation_token();

// A token handed over by a later start; the next bring-to-front takes it.
void offer_activation_token(std::string token);
std::optional<std::string> take_activation_token();

// Printable ASCII without spaces, 1 to 512 bytes: what startup ids and
// activation tokens are made of.
bool is_usable_activation_token(std::string_view token);

}  // namespace skiff
