#pragma once
// The file the system reads at login to start the program. The path is the
// program's own: it is replaced or removed as a name, never written or removed
// through a link, and a folder found there is left alone.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvel::autostart {

class LoginEntry {
 public:
  virtual ~LoginEntry() = default;

  // Nothing when no home folder could be found; every operation then fails.
  virtual std::optional<std::filesystem::path> path() const = 0;

  // Whether the next login starts the program. Unless a form says otherwise:
  // a file at the path, or a link there to a file, which is what the system
  // would read; a folder, a dangling link or nothing at all is off.
  virtual Result<bool> is_enabled() const;
  // Writes the entry whole, or leaves no new file behind.
  Result<void> enable() const;
  // Unless a form says otherwise: removes the file or link at the path;
  // nothing there, or a folder, is off already.
  virtual Result<void> disable() const;

 protected:
  // `program` is started at login: the running executable, made canonical.
  explicit LoginEntry(std::filesystem::path program) : program_(std::move(program)) {}
  const std::filesystem::path& program() const { return program_; }

  // Replaces the file at the path with `contents`, making its folder first
  // when that is missing.
  Result<void> save(std::string_view contents) const;
  Result<void> remove() const;

 private:
  // Makes `folder`, the entry's folder, which is missing.
  virtual Result<void> make_folder(const std::filesystem::path& folder) const = 0;
  virtual Result<std::string> text() const = 0;

  std::filesystem::path program_;
};

}  // namespace orvel::autostart
