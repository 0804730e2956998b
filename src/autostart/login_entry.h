#pragma once
// The file the system reads at login to start the program. Launch at login is
// on exactly while a file stands at its path. The path is the program's own:
// it is replaced or removed as a name, never written or removed through a
// link, and a folder found there is left alone and counts as off.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvel::autostart {

class LoginEntry {
 public:
  virtual ~LoginEntry() = default;

  // Nothing when no home folder could be found; every operation then fails.
  virtual std::optional<std::filesystem::path> path() const = 0;

  // A file at the path, or a link there to a file: what the system would read.
  // A folder, a dangling link or nothing at all: off.
  Result<bool> is_enabled() const;
  // Writes the entry whole, or leaves no new file behind.
  Result<void> enable() const;
  // Removes the file or link at the path; nothing there, or a folder, is off already.
  Result<void> disable() const;

 protected:
  // `program` is started at login: the running executable, made canonical.
  explicit LoginEntry(std::filesystem::path program) : program_(std::move(program)) {}
  const std::filesystem::path& program() const { return program_; }

 private:
  // Makes `folder`, the entry's folder, which is missing.
  virtual Result<void> make_folder(const std::filesystem::path& folder) const = 0;
  virtual Result<std::string> text() const = 0;

  std::filesystem::path program_;
};

}  // namespace orvel::autostart
