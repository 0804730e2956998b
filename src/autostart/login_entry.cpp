/*
 * Base behaviour shared by every login entry. is_enabled follows links with stat and wants a
 * regular file. enable checks the program and writes text() through save. save creates a missing
 * folder through the subclass's make_folder, then calls replace_file. remove unlinks the path name
 * itself. Subclasses supply path, text and make_folder.
 */
#include "autostart/login_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_replace.h"
#include "files/system_failure.h"

namespace orvel::autostart {
namespace {

Result<void> no_home() { return fail("no home folder"); }

}  // namespace

Result<bool> LoginEntry::is_enabled() const {
  auto entry = path();
  if (!entry) return Unexpected<Error>{no_home().error()};
  struct stat metadata {};
  return ::stat(entry->c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

Result<void> LoginEntry::enable() const {
  if (!path()) return no_home();
  struct stat metadata {};
  // Existence is checked first, so a missing program reports its errno before the absolute-path
  // check.
  if (::stat(program_.c_str(), &metadata) != 0) {
    return files::system_failure("the program " + program_.string() + " cannot be found", errno);
  }
  if (!program_.string().starts_with('/')) return fail("the program path " + program_.string() + " is not absolute");
  auto contents = text();
  if (!contents) return Unexpected<Error>{contents.error()};
  return save(*contents);
}

Result<void> LoginEntry::disable() const { return remove(); }

Result<void> LoginEntry::save(std::string_view contents) const {
  auto entry = path();
  if (!entry) return no_home();
  auto folder = entry->parent_path();
  struct stat metadata {};
  // lstat counts a link at the folder's place as present, so make_folder is not called for it.
  if (::lstat(folder.c_str(), &metadata) != 0) {
    if (auto made = make_folder(folder); !made) return made;
  }
  return files::replace_file(*entry, contents, 0666);
}

Result<void> LoginEntry::remove() const {
  auto entry = path();
  if (!entry) return no_home();
  struct stat metadata {};
  if (::lstat(entry->c_str(), &metadata) != 0) {
    // ENOENT means nothing is there and ENOTDIR means a parent is not a folder; either way no
    // entry exists, so the entry is already off.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return files::system_failure("cannot look at " + entry->string(), errno);
  }
  if (S_ISDIR(metadata.st_mode)) return {};
  // unlink removes a link itself, never its target.
  if (::unlink(entry->c_str()) != 0) return files::system_failure("cannot remove " + entry->string(), errno);
  return {};
}

}  // namespace orvel::autostart
