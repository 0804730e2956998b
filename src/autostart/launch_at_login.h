#pragma once
// The launch-at-login facility: set up while the application is built, it fixes
// the program path and the home folder once; the menu then asks it and switches it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "autostart/launch_agent.h"
#include "platform/app.h"

namespace orvel::autostart {

// The facility's operations, shared by the facility (which sets them up) and by
// whoever asks later. Before set-up every operation fails.
class LaunchAtLogin {
 public:
  explicit LaunchAtLogin(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  Result<bool> is_enabled() const;
  Result<void> enable() const;
  Result<void> disable() const;

  // Derives the canonical program path from `executable_link` and the home folder.
  Result<void> set_up(const std::filesystem::path& executable_link);
  const std::optional<LaunchAgent>& agent() const { return agent_; }

 private:
  std::string name_;
  std::optional<LaunchAgent> agent_;
};

// The platform facility that sets `launch_at_login` up during the build; a
// program path that cannot be found fails the build.
std::unique_ptr<platform::Facility> make_launch_at_login(std::shared_ptr<LaunchAtLogin> launch_at_login,
                                                         std::filesystem::path executable_link = "/proc/self/exe");

// Adds the facility named `name` (the bundle identifier) to `builder` and
// registers its operations as typed state, where launch_at_login(app) finds them.
platform::AppBuilder& add_launch_at_login(platform::AppBuilder& builder, std::string name);

// The registered operations, or nullptr when the facility was not added.
std::shared_ptr<LaunchAtLogin> launch_at_login(const platform::App& app);

// Whether launch at login is on; an error or a missing facility counts as off.
bool is_launch_at_login_enabled(const platform::App& app);

}  // namespace orvel::autostart
