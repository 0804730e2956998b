#include "updates/release_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "updates/bundle_writer.h"
#include "updates/updater_libraries.h"

namespace orvel::updates {
namespace {

using Reader = std::unique_ptr<archive, decltype(&::archive_read_free)>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBlock = 64 * 1024;

// An entry's path split into its top-level folder and the rest below it.
struct EntryPath {
  std::string top;
  std::string rest;  // empty for the top-level folder itself
};

// Nullopt when the path is absolute, climbs out, or names no folder at all.
std::optional<EntryPath> split_entry_path(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  EntryPath split;
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (first) {
      split.top = part;
      first = false;
      continue;
    }
    if (!split.rest.empty()) split.rest += '/';
    split.rest += part;
  }
  if (first) return std::nullopt;
  return split;
}

// ".", "./" and the like: the folder the archive was made from.
bool is_archive_root(std::string_view path) {
  return !path.empty() && path.find_first_not_of("./") == std::string_view::npos &&
         path.find("..") == std::string_view::npos;
}

bool is_bundle_name(std::string_view name) { return name.size() > 4 && name.ends_with(".app"); }

std::string error_of(archive* a) {
  const char* text = archive_calls().archive_error_string(a);
  return text ? text : "unknown error";
}

// An entry that stores no time keeps the time it was made at.
timespec modified_time_of(archive_entry* entry) {
  if (!archive_calls().archive_entry_mtime_is_set(entry)) return {0, UTIME_OMIT};
  return {static_cast<time_t>(archive_calls().archive_entry_mtime(entry)), archive_calls().archive_entry_mtime_nsec(entry)};
}

// Writes all of `size` bytes at `offset`.
bool write_block(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// One layer of gzip over a tar, as releases are made: a plain tar, or a gzip
// inside a gzip, which packs far more entries into as many bytes, is none.
Result<void> check_layers(archive* reader) {
  const int filters = archive_calls().archive_filter_count(reader);
  constexpr const char* kNoRelease = "the release is not a gzip-compressed tar archive: ";
  if (filters < 2 || archive_calls().archive_filter_code(reader, 0) != ARCHIVE_FILTER_GZIP) {
    return fail(std::string(kNoRelease) + "it is not compressed with gzip");
  }
  if (filters > 2) return fail(std::string(kNoRelease) + "it is compressed with gzip more than once");
  return {};
}

class Unpacking {
 public:
  Unpacking(archive* reader, BundleWriter& writer, const UpdateLimits& limits)
      : reader_(reader), writer_(writer), limits_(limits), deadline_(Clock::now() + limits.unpack_time) {}

  Result<void> run();

 private:
  Result<void> in_time() const {
    if (Clock::now() < deadline_) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.unpack_time).count();
    return fail("the release takes longer than " + std::to_string(seconds) + " s to unpack");
  }
  // Every header read counts, whatever it names (one that unpacks nothing
  // costs as much time to read), and so does every folder made on the way
  // to an entry: a path of many parts makes as many folders. `more` are
  // those still to come.
  Result<void> within_entries(std::uint64_t more) const {
    if (entries_ + writer_.folders_made() + more <= limits_.unpacked_entries) return {};
    return fail("the release holds more than " + std::to_string(limits_.unpacked_entries) + " entries");
  }
  Result<void> within_size() const {
    if (bytes_ <= limits_.unpacked_bytes) return {};
    return fail("the release unpacks to more than " + std::to_string(limits_.unpacked_bytes) + " bytes");
  }
  Result<void> unpack_entry(archive_entry* entry, const std::string& entry_path, const EntryPath& path);
  Result<void> write_file(archive_entry* entry, const std::string& entry_path, const std::string& path);

  archive* reader_;
  BundleWriter& writer_;
  const UpdateLimits& limits_;
  const Clock::time_point deadline_;
  std::optional<std::string> bundle_name_;
  std::uint64_t entries_ = 0;
  // What the files declare, or what they write where that is more.
  std::uint64_t bytes_ = 0;
};

Result<void> Unpacking::run() {
  for (;;) {
    if (auto timely = in_time(); !timely) return timely;
    archive_entry* entry = nullptr;
    const int status = archive_calls().archive_read_next_header(reader_, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail("the release archive is damaged: " + error_of(reader_));
    ++entries_;
    if (auto within = within_entries(0); !within) return within;

    const char* raw_path = archive_calls().archive_entry_pathname(entry);
    const std::string entry_path = raw_path ? raw_path : "";
    auto path = split_entry_path(entry_path);
    // "./", the archive's own root as "tar -C folder ." writes it, names no
    // folder of the release: nothing of it is unpacked.
    if (!path && archive_calls().archive_entry_filetype(entry) == AE_IFDIR && is_archive_root(entry_path)) continue;
    if (!path) return fail("the release archive's entry \"" + entry_path + "\" points outside its folder");
    if (!bundle_name_) {
      if (!is_bundle_name(path->top)) return fail("the release's top-level folder \"" + path->top + "\" is not named *.app");
      bundle_name_ = path->top;
    } else if (path->top != *bundle_name_) {
      return fail("the release has more than one top-level entry: \"" + *bundle_name_ + "\" and \"" + path->top + "\"");
    }
    const auto folders_on_the_way = static_cast<std::uint64_t>(std::count(path->rest.begin(), path->rest.end(), '/'));
    if (auto within = within_entries(folders_on_the_way); !within) return within;
    if (auto done = unpack_entry(entry, entry_path, *path); !done) return done;
  }
  if (!bundle_name_) return fail("the release archive holds nothing");
  // Setting the folders' modes is part of the unpacking, and of its time.
  return writer_.finish([this] { return in_time(); });
}

Result<void> Unpacking::unpack_entry(archive_entry* entry, const std::string& entry_path, const EntryPath& path) {
  const char* hard_link = archive_calls().archive_entry_hardlink(entry);
  const mode_t type = archive_calls().archive_entry_filetype(entry);
  if (!hard_link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
    return fail("the release archive's entry \"" + entry_path + "\" is not a file, folder or link");
  }
  // The bundle itself must be a folder, never a file or a link put in its place.
  if (path.rest.empty()) {
    if (hard_link || type != AE_IFDIR) return fail("the release's top-level entry \"" + entry_path + "\" is not a folder");
    writer_.set_top(archive_calls().archive_entry_perm(entry), modified_time_of(entry));
    return {};
  }
  const auto cannot_unpack = [&](const Error& error) { return fail("cannot unpack \"" + entry_path + "\": " + error.message); };
  if (hard_link) {
    auto target = split_entry_path(hard_link);
    if (!target || target->top != *bundle_name_ || target->rest.empty()) {
      return fail("the release archive's link \"" + entry_path + "\" points outside its folder");
    }
    // A link's data, should it carry any, would only repeat its file's.
    if (auto linked = writer_.add_hard_link(path.rest, target->rest); !linked) return cannot_unpack(linked.error());
    return {};
  }
  Result<void> made;
  switch (type) {
    case AE_IFDIR:
      made = writer_.add_folder(path.rest, archive_calls().archive_entry_perm(entry), modified_time_of(entry));
      break;
    case AE_IFLNK: {
      const char* target = archive_calls().archive_entry_symlink(entry);
      made = writer_.add_symlink(path.rest, target ? target : "", modified_time_of(entry));
      break;
    }
    default:
      return write_file(entry, entry_path, path.rest);
  }
  if (!made) return cannot_unpack(made.error());
  return {};
}

Result<void> Unpacking::write_file(archive_entry* entry, const std::string& entry_path, const std::string& path) {
  const auto cannot_unpack = [&](const std::string& why) { return fail("cannot unpack \"" + entry_path + "\": " + why); };
  const std::uint64_t declared = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_calls().archive_entry_size(entry), 0));
  bytes_ += declared;
  if (auto within = within_size(); !within) return within;
  auto file = writer_.add_file(path, archive_calls().archive_entry_perm(entry));
  if (!file) return cannot_unpack(file.error().message);
  // A sparse file's map places its blocks: each must lie within the size the
  // entry declares, and blocks written over each other count every time.
  std::uint64_t written = 0;
  std::uint64_t end = 0;
  while (declared > 0) {
    if (auto timely = in_time(); !timely) return timely;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_calls().archive_read_data_block(reader_, &block, &size, &offset);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK) return fail("the release archive is damaged: " + error_of(reader_));
    if (offset < 0 || static_cast<std::uint64_t>(offset) > declared || size > declared - static_cast<std::uint64_t>(offset)) {
      return fail("the release archive's entry \"" + entry_path + "\" writes past its size of " +
                  std::to_string(declared) + " bytes");
    }
    written += size;
    if (written > declared) {
      bytes_ += std::min<std::uint64_t>(size, written - declared);
      if (auto within = within_size(); !within) return within;
    }
    if (!write_block(file->get(), static_cast<const char*>(block), size, static_cast<off_t>(offset))) {
      return cannot_unpack(std::strerror(errno));
    }
    end = std::max(end, static_cast<std::uint64_t>(offset) + size);
  }
  // A sparse file may end in a hole that no block covers.
  if (end < declared && ::ftruncate(file->get(), static_cast<off_t>(declared)) != 0) return cannot_unpack(std::strerror(errno));
  const timespec modified = modified_time_of(entry);
  const timespec times[2] = {modified, modified};
  (void)::futimens(file->get(), times);
  if (::close(file->release()) != 0) return cannot_unpack(std::strerror(errno));
  return {};
}

}  // namespace

Result<void> unpack_release(int archive_fd, const std::filesystem::path& folder, const UpdateLimits& limits) {
  if (auto ready = need_archive(); !ready) return ready;
  Reader reader(archive_calls().archive_read_new(), archive_calls().archive_read_free);
  if (!reader) return fail("cannot set up the archive reader");
  archive_calls().archive_read_support_filter_gzip(reader.get());
  archive_calls().archive_read_support_format_tar(reader.get());
  if (::lseek(archive_fd, 0, SEEK_SET) != 0 ||
      archive_calls().archive_read_open_fd(reader.get(), archive_fd, kReadBlock) != ARCHIVE_OK) {
    return fail("the release is not a gzip-compressed tar archive: " + error_of(reader.get()));
  }
  if (auto layers = check_layers(reader.get()); !layers) return layers;
  auto writer = BundleWriter::open(folder);
  if (!writer) return fail("cannot unpack into " + folder.string() + ": " + writer.error().message);
  return Unpacking(reader.get(), *writer, limits).run();
}

}  // namespace orvel::updates
