/*
 * Replaces an installed application bundle with a release unpacked into a temporary folder on the
 * bundle's volume. `install_release` runs `Installation::begin`, which checks the target and makes
 * the holding and unpacking folders, and then `complete`, which unpacks, checks the bundle's shape
 * and calls `swap_in`. `swap_in` first tries an exchange of the two folders in one step. Where
 * that is unsupported, it renames the old bundle into the holding folder and places the new one. A
 * permission error sends the swap through the elevated shell script of `replace_with_elevation`.
 */
#include "updates/bundle_install.h"


#include <cerrno>
#include <cstdio>

#include "files/path_exchange.h"
#include "files/system_failure.h"
#include "platform/spawn.h"
#include "updates/bundle_shape.h"
#include "updates/release_archive.h"
#include "updates/tree_removal.h"
#include "updates/updater_libraries.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;

// Six random bytes become twelve hex characters; `text` holds those plus the terminating NUL that
// sodium_bin2hex writes. This relies on `need_sodium` having succeeded in `begin`.
std::string random_suffix() {
  unsigned char bytes[6];
  sodium_calls().randombytes_buf(bytes, sizeof bytes);
  char text[sizeof bytes * 2 + 1];
  sodium_calls().sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
  return text;
}

// Renames with the error number, which decides between the paths below.
int rename_errno(const fs::path& from, const fs::path& to) {
  // errno is read right after the failed call, before anything else can overwrite it; 0 means the
  // rename took place.
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Result<void> replace_with_elevation(const fs::path& bundle, const fs::path& unpacked, const fs::path& aside,
                                    const std::vector<std::string>& elevation_command) {
  // With no command to run there is no elevated path, so the permission error ends the
  // installation and the bundle stays untouched.
  if (elevation_command.empty()) return fail("no way to ask for administrator rights");
  // The paths travel as arguments of their own, never inside the script's text.
  static constexpr const char* kScript =
      "bundle=$1; new=$2; old=$3\n"
      "if [ -e \"$old\" ] || [ -L \"$old\" ]; then exit 1; fi\n"
      "chown -R -h --reference=\"$bundle\" -- \"$new\" || exit 1\n"
      "mv -T -- \"$bundle\" \"$old\" || exit 1\n"
      "if mv -T -- \"$new\" \"$bundle\"; then rm -rf -- \"$old\"; exit 0; fi\n"
      "rm -rf -- \"$bundle\"\n"
      "mv -T -- \"$old\" \"$bundle\"\n"
      "exit 1\n";
  std::vector<std::string> argv = elevation_command;
  // The shell sees "orvel-update" as $0 and the three paths as $1, $2 and $3, so names with spaces
  // or quotes never reach the script as code. The script refuses when `aside` exists, even as a
  // dangling link. After a failed second move it deletes whatever reached the bundle path and then
  // moves the old bundle back.
  argv.insert(argv.end(), {"/bin/sh", "-c", kScript, "orvel-update", bundle.string(), unpacked.string(), aside.string()});
  auto status = platform::run_silently(argv);
  if (!status) return Unexpected<Error>{status.error()};
  // Any nonzero status is reported with its number, whether it is the script's own exit 1 or a
  // refusal by the elevation command.
  if (*status != 0) return fail("the administrator's replacement of the bundle failed with status " + std::to_string(*status));
  return {};
}

Result<Installation> Installation::begin(const InstallTarget& target, const InstallerOptions& options) {
  const fs::path& bundle = target.bundle;
  // Only the last component's extension counts: "/x/Foo.app" passes, "/x/Foo.app/Contents" does
  // not.
  if (bundle.filename().extension() != ".app") {
    return fail(bundle.string() + " is not an application bundle (a folder named *.app)");
  }
  if (!fs::is_directory(bundle)) return fail(bundle.string() + " is not a folder");
  // Sodium must be ready before any folder is made, since random_suffix calls into it later.
  if (auto ready = need_sodium(); !ready) return Unexpected<Error>{ready.error()};

  const TemporaryRoot root = temporary_root(target, options);
  // The holding folder takes the old bundle when the exchange is unsupported and serves as the
  // scratch folder; the unpacking folder takes the release.
  auto holding = TemporaryFolder::create(root, kHoldingFolder);
  if (!holding) return Unexpected<Error>{holding.error()};
  auto unpacked = TemporaryFolder::create(root, kUnpackingFolder);
  if (!unpacked) return Unexpected<Error>{unpacked.error()};
  return Installation(target, options, std::move(*holding), std::move(*unpacked));
}

Result<void> Installation::complete(int archive_fd) {
  // Each step returns its own failure unchanged, so the bundle path is touched only after the
  // release is unpacked and its shape accepted.
  if (auto done = unpack_release(archive_fd, unpacked_.path(), options_.limits); !done) return done;
  if (auto shaped = check_bundle_shape(unpacked_.path()); !shaped) return shaped;
  if (auto swapped = swap_in(); !swapped) return swapped;
  // Tells the system the bundle changed; whether that works does not matter.
  (void)platform::run_silently({"/usr/bin/touch", target_.bundle.string()});
  return {};
}

Result<void> Installation::swap_in() {
  const fs::path& bundle = target_.bundle;
  // Exchanged, the previous bundle lies where the unpacked one was and goes
  // with the unpacking folder; a process killed on the way leaves one of the
  // two bundles at the bundle path, never none.
  const auto exchanged = files::exchange_paths(unpacked_.path(), bundle);
  // On success the old bundle sits inside the unpacking folder and goes with it.
  if (exchanged.outcome == files::ExchangeOutcome::Exchanged) return {};
  int error = exchanged.error;
  const fs::path previous = holding_.path() / kHeldBundle;
  // Only an unsupported exchange falls back to the two renames. Any other exchange error goes
  // straight to the switch, and so does a failed rename of the bundle into the holding folder.
  if (exchanged.outcome == files::ExchangeOutcome::Unsupported) {
    error = rename_errno(bundle, previous);
    if (error == 0) return place_after_moving_aside(previous);
  }
  switch (error) {
    case EACCES:
    case EPERM: {
      // The aside name lies next to the bundle, so the script's moves stay on one volume. For
      // example, "Foo.app" becomes "Foo.app.previous-" plus twelve hex characters; the random part
      // keeps it clear of an earlier leftover, which the script would refuse.
      const fs::path aside = bundle.parent_path() / (bundle.filename().string() + ".previous-" + random_suffix());
      return replace_with_elevation(bundle, unpacked_.path(), aside, options_.elevation_command);
    }
    case EXDEV:
      // Administrator rights would not join two volumes either.
      return fail("the bundle lies on another volume than the temporary folder");
    default:
      return files::system_failure("cannot move the running bundle aside", error);
  }
}

Result<void> Installation::place_after_moving_aside(const fs::path& previous) {
  const fs::path& bundle = target_.bundle;
  std::error_code error;
  // symlink_status does not follow links, so a dangling link or any leftover at the path is also
  // removed before the rename.
  if (fs::symlink_status(bundle, error).type() != fs::file_type::not_found) remove_tree(bundle);
  if (rename_errno(unpacked_.path(), bundle) == 0) return {};
  // The old bundle must not go with the temporary folder.
  remove_tree(bundle);
  // When the old bundle cannot return, the holding folder is kept, so its copy at `previous`
  // survives the installation's end.
  if (rename_errno(previous, bundle) != 0) {
    holding_.keep();
    return fail("cannot put the new bundle in place; the previous one is kept at " + previous.string());
  }
  // The old bundle is back in place here, so this failure leaves the installed program as it was.
  return fail("cannot put the new bundle in place at " + bundle.string());
}

Result<void> install_release(int archive_fd, const InstallTarget& target, const InstallerOptions& options) {
  auto installation = Installation::begin(target, options);
  if (!installation) return Unexpected<Error>{installation.error()};
  // The installation ends with this call, and its temporary folders with it, unless `complete`
  // kept the holding one.
  return installation->complete(archive_fd);
}

}  // namespace orvel::updates
