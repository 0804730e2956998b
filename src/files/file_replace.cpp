#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/descriptor.h"
#include "files/system_failure.h"

namespace orvel::files {
namespace {

constexpr std::size_t kSuffixDigits = 16;
constexpr std::string_view kTemporaryEnd = ".tmp";

// A hidden name that no reader of the folder takes for the file itself (the
// login runners, for one, read only names ending in ".desktop").
std::string temporary_name(const std::string& name) {
  std::random_device random;
  char suffix[kSuffixDigits + 1];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
  return "." + name + "." + suffix + std::string(kTemporaryEnd);
}

// The name of a new file of `name`: "." `name` "." 16 lower-case hexadecimal
// digits ".tmp".
bool is_temporary_of(std::string_view entry, std::string_view name) {
  if (entry.size() != 1 + name.size() + 1 + kSuffixDigits + kTemporaryEnd.size()) return false;
  if (!entry.starts_with('.') || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
      !entry.ends_with(kTemporaryEnd)) {
    return false;
  }
  const auto suffix = entry.substr(name.size() + 2, kSuffixDigits);
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A save killed between creating its new file and the rename leaves that file
// behind; without this they would pile up, one for every such kill.
void remove_temporaries(int folder, const std::string& name) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_of(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  // Not a folder: unlinkat without AT_REMOVEDIR leaves one alone.
  for (const auto& temporary : found) (void)::unlinkat(folder, temporary.c_str(), 0);
}

Result<void> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return system_failure("cannot write", errno);
    if (written == 0) return system_failure("cannot write", ENOSPC);
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail("not a file path: " + path.string());
  const std::filesystem::path folder_path = path.has_parent_path() ? path.parent_path() : ".";
  const Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return system_failure("cannot open " + folder_path.string(), errno);
  // Before this save's own new file exists, so that it is never among them,
  // and so that their room is free again for it.
  remove_temporaries(folder.get(), name);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(name);
    fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return system_failure("cannot create a file in " + folder_path.string(), errno);
  Descriptor file(fd);

  auto saved = [&]() -> Result<void> {
    if (auto written = write_all(file.get(), contents); !written) return written;
    if (::fsync(file.get()) != 0) return system_failure("cannot flush", errno);
    if (file.close() != 0) return system_failure("cannot write", errno);
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
      return system_failure("cannot put it in place", errno);
    }
    return {};
  }();
  if (!saved) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return fail("cannot save " + path.string() + ": " + saved.error().message);
  }
  // The new name is in place; this makes it last through a power cut. A
  // failure here has nothing left to undo.
  (void)::fsync(folder.get());
  return {};
}

}  // namespace orvel::files
