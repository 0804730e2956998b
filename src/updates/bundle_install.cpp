#include "updates/bundle_install.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/spawn.h"
#include "updates/release_archive.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;

// Removes a temporary folder at the end of its scope unless it was handed on.
class TemporaryFolder {
 public:
  static Result<TemporaryFolder> create(const fs::path& in, const std::string& prefix) {
    std::string pattern = (in / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      return fail("cannot create a temporary folder in " + in.string() + ": " + std::strerror(errno));
    }
    return TemporaryFolder(pattern);
  }
  TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Keeps the folder: it holds something that must not be lost.
  void keep() { path_.clear(); }

 private:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool may_write(const fs::path& folder) { return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

// The temporary folders must lie on the bundle's volume for the swap to be two
// renames; the system's temporary folder often is another volume on Linux, so
// then they go beside the bundle, where the user may write there.
struct TemporaryRoot {
  fs::path folder;
  std::string prefix;
};

TemporaryRoot temporary_root(const fs::path& bundle, const InstallerOptions& options) {
  std::error_code error;
  fs::path system = options.temporary_folder.empty() ? fs::temp_directory_path(error) : options.temporary_folder;
  if (error) system = "/tmp";
  const fs::path parent = bundle.parent_path();
  if (same_device(system, parent) || !may_write(parent)) return {system, "orvel-update-"};
  return {parent, ".orvel-update-"};
}

std::string random_suffix() {
  unsigned char bytes[6];
  randombytes_buf(bytes, sizeof bytes);
  char text[sizeof bytes * 2 + 1];
  sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
  return text;
}

// Renames with the error number, which decides between the paths below.
int rename_errno(const fs::path& from, const fs::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Result<void> replace_with_elevation(const fs::path& bundle, const fs::path& unpacked, const fs::path& aside,
                                    const std::vector<std::string>& elevation_command) {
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
  argv.insert(argv.end(), {"/bin/sh", "-c", kScript, "orvel-update", bundle.string(), unpacked.string(), aside.string()});
  auto status = platform::run_silently(argv);
  if (!status) return Unexpected<Error>{status.error()};
  if (*status != 0) return fail("the administrator's replacement of the bundle failed with status " + std::to_string(*status));
  return {};
}

Result<void> install_release(std::string_view archive, const fs::path& bundle, const InstallerOptions& options) {
  if (bundle.filename().extension() != ".app") {
    return fail(bundle.string() + " is not an application bundle (a folder named *.app)");
  }
  if (!fs::is_directory(bundle)) return fail(bundle.string() + " is not a folder");
  if (sodium_init() < 0) return fail("the random source cannot start");

  const TemporaryRoot root = temporary_root(bundle, options);
  auto holding = TemporaryFolder::create(root.folder, root.prefix + "previous-");
  if (!holding) return Unexpected<Error>{holding.error()};
  auto unpacked = TemporaryFolder::create(root.folder, root.prefix + "unpack-");
  if (!unpacked) return Unexpected<Error>{unpacked.error()};

  if (auto done = unpack_release(archive, unpacked->path()); !done) return done;

  const fs::path previous = holding->path() / "current_app";
  std::error_code error;
  switch (const int moved = rename_errno(bundle, previous)) {
    case 0: {
      if (fs::symlink_status(bundle, error).type() != fs::file_type::not_found) fs::remove_all(bundle, error);
      if (rename_errno(unpacked->path(), bundle) != 0) {
        // The old bundle must not go with the temporary folder.
        fs::remove_all(bundle, error);
        if (rename_errno(previous, bundle) != 0) {
          holding->keep();
          return fail("cannot put the new bundle in place; the previous one is kept at " + previous.string());
        }
        return fail("cannot put the new bundle in place at " + bundle.string());
      }
      break;
    }
    case EACCES:
    case EPERM:
    case EXDEV: {
      // A volume boundary hides the permission problem behind it when the
      // user may not write beside the bundle.
      if (moved == EXDEV && may_write(bundle.parent_path())) {
        return fail("the bundle lies on another volume than the temporary folder");
      }
      const fs::path aside = bundle.parent_path() / (bundle.filename().string() + ".previous-" + random_suffix());
      if (auto done = replace_with_elevation(bundle, unpacked->path(), aside, options.elevation_command); !done) {
        return done;
      }
      break;
    }
    default:
      return fail("cannot move the running bundle aside: " + std::string(std::strerror(moved)));
  }

  // Tells the system the bundle changed; whether that works does not matter.
  (void)platform::run_silently({"/usr/bin/touch", bundle.string()});
  return {};
}

}  // namespace orvel::updates
