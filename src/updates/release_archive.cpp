#include "updates/release_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

namespace orvel::updates {
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// The entry's path below the top-level folder, or nullopt when it is absolute
// or climbs out. An empty result is the top-level folder itself.
std::optional<std::string> below_top_folder(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  std::string rest;
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (first) {
      first = false;
      continue;
    }
    if (!rest.empty()) rest += '/';
    rest += part;
  }
  return rest;
}

std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

}  // namespace

Result<void> unpack_release(std::string_view data, const std::filesystem::path& folder) {
  Reader reader(archive_read_new(), archive_read_free);
  Writer writer(archive_write_disk_new(), archive_write_free);
  if (!reader || !writer) return fail("cannot set up the archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) {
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

  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail("the release archive is damaged: " + error_of(reader.get()));

    const char* raw_path = archive_entry_pathname(entry);
    const std::string entry_path = raw_path ? raw_path : "";
    auto rest = below_top_folder(entry_path);
    if (!rest) return fail("the release archive's entry \"" + entry_path + "\" points outside its folder");

    const char* hard_link = archive_entry_hardlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    if (!hard_link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      return fail("the release archive's entry \"" + entry_path + "\" is not a file, folder or link");
    }
    if (hard_link) {
      auto target = below_top_folder(hard_link);
      if (!target || target->empty()) return fail("the release archive's link \"" + entry_path + "\" points outside its folder");
      archive_entry_set_hardlink(entry, (root / *target).c_str());
    }
    archive_entry_set_pathname(entry, (rest->empty() ? root : root / *rest).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
    }
    if (archive_entry_size(entry) > 0 && type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read < ARCHIVE_WARN) return fail("the release archive is damaged: " + error_of(reader.get()));
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return fail("cannot unpack \"" + entry_path + "\": " + error_of(writer.get()));
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail("cannot finish unpacking: " + error_of(writer.get()));
  return {};
}

}  // namespace orvel::updates
