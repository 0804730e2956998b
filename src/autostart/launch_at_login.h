#pragma once
// The launch-at-login facility: set up while the application is built, it fixes
// the program path and the home folder once; the menu then asks it and switches it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "autostart/login_entry.h"
#include "files/paths.h"
#include "platform/app.h"

namespace orvel::autostart {

// The facility's operations, shared by the facility (which sets them up) and by
// whoever asks later. Before set-up every operation fails.
class LaunchAtLogin {
 public:
  // `name` names the entry (the bundle identifier); `display_name` is what a
  // desktop's list of login items shows (the product name).
  LaunchAtLogin(std::string name, std::string display_name)
      : name_(std::move(name)), display_name_(std::move(display_name)) {}

  const std::string& name() const { return name_; }
  Result<bool> is_enabled() const;
  Result<void> enable() const;
  Result<void> disable() const;

  // Derives the canonical program path from `executable_link` and the entry's
  // place from the home folder (and, for an XDG autostart entry, the system's
  // autostart folders), in the form this system reads at login.
  Result<void> set_up(const std::filesystem::path& executable_link,
                      files::LoginStartForm form = files::login_start_form());
  const LoginEntry* entry() const { return entry_.get(); }

 private:
  std::string name_;
  std::string display_name_;
  std::unique_ptr<LoginEntry> entry_;
};

// The platform facility that sets `launch_at_login` up during the build; a
// program path that cannot be found fails the build.
std::unique_ptr<platform::Facility> make_launch_at_login(std::shared_ptr<LaunchAtLogin> launch_at_login,
                                                         std::filesystem::path executable_link = "/proc/self/exe");

// Adds the facility named `name` (the bundle identifier) to `builder` and
// registers its operations as typed state, where launch_at_login(app) finds them.
platform::AppBuilder& add_launch_at_login(platform::AppBuilder& builder, std::string name, std::string display_name);

// The registered operations, or nullptr when the facility was not added.
std::shared_ptr<LaunchAtLogin> launch_at_login(const platform::App& app);

// Whether launch at login is on; an error or a missing facility counts as off.
bool is_launch_at_login_enabled(const platform::App& app);

}  // namespace orvel::autostart
