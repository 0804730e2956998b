#include "updates/release_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace orvel::updates {
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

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
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

}  // namespace

Result<void> unpack_release(int archive_fd, const std::filesystem::path& folder, const UpdateLimits& limits) {
  Reader reader(archive_read_new(), archive_read_free);
  Writer writer(archive_write_disk_new(), archive_write_free);
  if (!reader || !writer) return fail("cannot set up the archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (::lseek(archive_fd, 0, SEEK_SET) != 0 ||
      archive_read_open_fd(reader.get(), archive_fd, kReadBlock) != ARCHIVE_OK) {
    return fail("the release is not a gzip-compressed tar archive: " + error_of(reader.get()));
  }
  // Entries are placed by absolute paths below the folder (the relative parts
  // were checked above); libarchive refuses to write through any link on the
  // way, so the folder's own path must hold none.
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return fail("cannot unpack into " + folder.string() + ": " + error.message());
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_write_disk_set_standard_lookup(writer.get());

  std::optional<std::string> bundle_name;
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail("the release archive is damaged: " + error_of(reader.get()));

    const char* raw_path = archive_entry_pathname(entry);
    const std::string entry_path = raw_path ? raw_path : "";
    auto path = split_entry_path(entry_path);
    // "./", the archive's own root as "tar -C folder ." writes it, names no
    // folder of the release: nothing of it is unpacked.
    if (!path && archive_entry_filetype(entry) == AE_IFDIR && is_archive_root(entry_path)) continue;
    if (!path) return fail("the release archive's entry \"" + entry_path + "\" points outside its folder");
    if (!bundle_name) {
      if (!is_bundle_name(path->top)) return fail("the release's top-level folder \"" + path->top + "\" is not named *.app");
      bundle_name = path->top;
    } else if (path->top != *bundle_name) {
      return fail("the release has more than one top-level entry: \"" + *bundle_name + "\" and \"" + path->top + "\"");
    }
    if (++entries > limits.unpacked_entries) {
      return fail("the release holds more than " + std::to_string(limits.unpacked_entries) + " entries");
    }

    const char* hard_link = archive_entry_hardlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    if (!hard_link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      return fail("the release archive's entry \"" + entry_path + "\" is not a file, folder or link");
    }
    // The bundle itself must be a folder, never a file or a link put in its place.
    if (path->rest.empty() && (hard_link || type != AE_IFDIR)) {
      return fail("the release's top-level entry \"" + entry_path + "\" is not a folder");
    }
    if (hard_link) {
      auto target = split_entry_path(hard_link);
      if (!target || target->top != *bundle_name || target->rest.empty()) {
        return fail("the release archive's link \"" + entry_path + "\" points outside its folder");
      }
      archive_entry_set_hardlink(entry, (root / target->rest).c_str());
    }
    const bool has_data = archive_entry_size(entry) > 0 && type == AE_IFREG;
    if (has_data) {
      bytes += static_cast<std::uint64_t>(archive_entry_size(entry));
      if (bytes > limits.unpacked_bytes) {
        return fail("the release unpacks to more than " + std::to_string(limits.unpacked_bytes) + " bytes");
      }
    }
    archive_entry_set_pathname(entry, (path->rest.empty() ? root : root / path->rest).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    // libarchive reports a failed write (a full disk) as a mere warning, and
    // a file written in part is no file of the release: only a clean answer
    // counts.
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
    }
    if (has_data) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) return fail("the release archive is damaged: " + error_of(reader.get()));
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
    }
  }
  if (!bundle_name) return fail("the release archive holds nothing");
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail("cannot finish unpacking: " + error_of(writer.get()));
  return {};
}

}  // namespace orvel::updates
