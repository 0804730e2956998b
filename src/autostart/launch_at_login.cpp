/*
 * Ties LaunchAtLogin to the application build. add_launch_at_login creates one shared
 * LaunchAtLogin, registers a facility holding it and hands the same object to the builder as
 * state. The facility's on_build calls set_up, which resolves the executable link and creates a
 * LaunchAgent or an AutostartEntry depending on the login form. Until then entry_ is null and
 * every operation returns the not-set-up error; afterwards each operation forwards to the entry.
 */
#include "autostart/launch_at_login.h"

#include <system_error>

#include "autostart/autostart_entry.h"
#include "autostart/launch_agent.h"
#include "files/paths.h"

namespace orvel::autostart {
namespace {

class LaunchAtLoginFacility final : public platform::Facility {
 public:
  LaunchAtLoginFacility(std::shared_ptr<LaunchAtLogin> launch_at_login, std::filesystem::path executable_link)
      : launch_at_login_(std::move(launch_at_login)), executable_link_(std::move(executable_link)) {}

  // A failing set_up is returned from on_build, so an unresolvable program path fails the build.
  Result<void> on_build(platform::App&) override { return launch_at_login_->set_up(executable_link_); }

 private:
  std::shared_ptr<LaunchAtLogin> launch_at_login_;
  std::filesystem::path executable_link_;
};

Result<void> not_set_up() { return fail("launch at login is not set up"); }

}  // namespace

Result<bool> LaunchAtLogin::is_enabled() const {
  // The Error is rewrapped because not_set_up returns Result<void> and this returns Result<bool>.
  if (!entry_) return Unexpected<Error>{not_set_up().error()};
  return entry_->is_enabled();
}

Result<void> LaunchAtLogin::enable() const { return entry_ ? entry_->enable() : not_set_up(); }

Result<void> LaunchAtLogin::disable() const { return entry_ ? entry_->disable() : not_set_up(); }

Result<void> LaunchAtLogin::set_up(const std::filesystem::path& executable_link, files::LoginStartForm form) {
  std::error_code ec;
  // canonical follows every link, so a link such as /proc/self/exe becomes the real executable's
  // absolute path; a missing target sets ec.
  auto program = std::filesystem::canonical(executable_link, ec);
  if (ec) return fail("the path of the running program cannot be found: " + ec.message());
  if (form == files::LoginStartForm::LaunchAgent) {
    // A second set_up replaces the previous entry.
    entry_ = std::make_unique<LaunchAgent>(name_, std::move(program), files::home_folder());
  } else {
    entry_ = std::make_unique<AutostartEntry>(name_, display_name_, std::move(program), files::autostart_folder(),
                                              files::system_autostart_folders());
  }
  return {};
}

std::unique_ptr<platform::Facility> make_launch_at_login(std::shared_ptr<LaunchAtLogin> launch_at_login,
                                                         std::filesystem::path executable_link) {
  return std::make_unique<LaunchAtLoginFacility>(std::move(launch_at_login), std::move(executable_link));
}

platform::AppBuilder& add_launch_at_login(platform::AppBuilder& builder, std::string name, std::string display_name) {
  auto launch_at_login = std::make_shared<LaunchAtLogin>(std::move(name), std::move(display_name));
  // The facility and the managed state share one object, so the entry set up during the build is
  // the one launch_at_login(app) later returns.
  builder.add_facility(make_launch_at_login(launch_at_login));
  return builder.manage(std::move(launch_at_login));
}

std::shared_ptr<LaunchAtLogin> launch_at_login(const platform::App& app) { return app.state<LaunchAtLogin>(); }

bool is_launch_at_login_enabled(const platform::App& app) {
  auto facility = launch_at_login(app);
  if (!facility) return false;
  auto enabled = facility->is_enabled();
  // An error and an off entry both give false.
  return enabled && *enabled;
}

}  // namespace orvel::autostart
