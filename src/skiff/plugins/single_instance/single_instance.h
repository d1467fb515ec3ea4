// The single-instance plugin: the first start of the program in a login session claims
// the instance channel; later starts hand their working directory and
// arguments over to it and end during the application build.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/app.h"
#include "skiff/plugin.h"
#include "skiff/plugins/single_instance/instance_channel.h"

namespace skiff::plugins::single_instance {

// Called on the first instance's main thread with a later start's arguments
// (program first) and working directory.
using SecondInstanceCallback = std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// Makes the channel for an application identifier.
using ChannelFactory = std::function<Result<std::unique_ptr<InstanceChannel>>(std::string_view identifier)>;

// The plugin with the system's channel (a lock file and a Unix-domain socket
// in the user's runtime folder, keyed by the login session).
std::shared_ptr<Plugin> init(SecondInstanceCallback callback);

// The plugin with a channel of the caller's choice and a sleep between tries
// (tests hand in fakes).
std::shared_ptr<Plugin> init_with_channel(SecondInstanceCallback callback, ChannelFactory make_channel, Sleeper sleep);

}  // namespace skiff::plugins::single_instance
