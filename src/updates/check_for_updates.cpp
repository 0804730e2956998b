/*
 * Runs one update check from start to finish. check_for_updates claims the busy flag in the shared
 * UpdateState. offer_update then builds a checker from the app's config and launch record and asks
 * it for an update. It then reports that the program is up to date, skips a version the user
 * declined before (automatic checks only), or asks the user and installs. A refusal is stored in
 * the state so later automatic checks stay quiet about that version.
 */
#include "updates/check_for_updates.h"

#include "shell/shell.h"
#include "config/context.h"
#include "updates/restart.h"
#include "updates/update_checker.h"
#include "updates/update_dialogs.h"
#include "updates/update_state.h"
#include "updates/update_texts.h"

namespace orvel::updates {
namespace {

using platform::DialogAnswer;
using platform::DialogLevel;

// Only the default acceptance or the Update button counts as yes; Later, or any other answer, is a
// refusal.
bool is_consent(const DialogAnswer& answer) {
  return answer.kind == DialogAnswer::Kind::Ok ||
         (answer.kind == DialogAnswer::Kind::Button && answer.label == kUpdateButton);
}

DialogAnswer ask_to_update(platform::App& app, const std::string& product, const AvailableUpdate& update) {
  platform::MessageDialog dialog = message_dialog(app);
  dialog.level = DialogLevel::Info;
  dialog.title = std::string(kNewVersionTitle);
  dialog.message = new_version_message(product, update.version, update.current_version, notes_part(update.notes));
  dialog.buttons = {std::string(kUpdateButton), std::string(kLaterButton)};
  // Waits for the user's answer through get() on what show_dialog returns.
  return app.show_dialog(std::move(dialog)).get();
}

// The part of a check between taking and clearing the busy flag. Returns
// false when the check itself failed.
bool offer_update(platform::App& app, UpdateState& state, bool interactive, const std::string& product) {
  const auto& context = app.context();
  auto checker = build_checker(context.config.updater_settings(), context.config.identifier,
                               context.package_info.version, state.launch.executable, state.options);
  // A checker that cannot be built counts as a failed check, just like a failed lookup.
  if (!checker) return false;
  auto found = check_update(*checker);
  if (!found) return false;

  // An empty inner value means the feed offers nothing newer; only a check from the menu says so.
  if (!*found) {
    if (interactive) {
      show_message(app, kUpToDateTitle, up_to_date_message(product, context.package_info.version.to_string()),
                   DialogLevel::Info);
    }
    return true;
  }
  const AvailableUpdate& update = **found;
  // Automatic checks skip the version declined last; a check from the menu asks again.
  if (!interactive) {
    const bool declined = state.declined_version.with([&](const auto& declined_version) {
      return declined_version && *declined_version == update.version;
    });
    if (declined) return true;
  }

  if (!is_consent(ask_to_update(app, product, update))) {
    // Any answer but consent marks this version as declined.
    state.declined_version.set(update.version);
    return true;
  }
  // The warning below is shown whenever control comes back here, whether or not install_update
  // succeeded.
  if (install_update(update)) restart_app(app);
  show_message(app, kNotInstalledTitle, not_installed_message(product, update.current_version), DialogLevel::Warning);
  return true;
}

}  // namespace

void check_for_updates(platform::App& app, bool interactive) {
  auto state = app.state<UpdateState>();
  if (!state) return;
  // exchange returns the old value, so true means another check holds the flag and this one ends
  // silently.
  if (state->busy.exchange(true)) return;

  bool checked = false;
  {
    // Cleared before the check-failed dialog, so a new check may start while it is open.
    const BusyGuard guard(state->busy);
    auto shell = app.state<Shell>();
    // Without a Shell state, messages use an empty product name.
    const std::string product = shell ? shell->selected_flavour.productName : std::string();
    checked = offer_update(app, *state, interactive, product);
  }
  // Only a check from the menu reports a failure; automatic checks fail silently.
  if (!checked && interactive) show_message(app, kCheckFailedTitle, check_failed_message(), DialogLevel::Warning);
}

}  // namespace orvel::updates
