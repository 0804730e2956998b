#pragma once
// Builds gzip-compressed tar archives in memory, as the release pipeline does.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "updates/temp_folder.h"

namespace orvel::testing {

struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  std::string path;
  std::string contents;
  int mode = 0644;
  Kind kind = Kind::File;
  std::string link;  // target of a symlink or hard link
};

inline ArchiveEntry folder_entry(std::string path, int mode = 0755) {
  return {std::move(path), "", mode, ArchiveEntry::Kind::Folder, ""};
}
inline ArchiveEntry file_entry(std::string path, std::string contents, int mode = 0644) {
  return {std::move(path), std::move(contents), mode, ArchiveEntry::Kind::File, ""};
}

inline ArchiveEntry symlink_entry(std::string path, std::string target) {
  return {std::move(path), "", 0777, ArchiveEntry::Kind::Symlink, std::move(target)};
}

// A tar archive of `entries` under `gzip_layers` layers of gzip.
inline std::string make_tar(const std::vector<ArchiveEntry>& entries, int gzip_layers) {
  std::string out;
  archive* writer = archive_write_new();
  for (int layer = 0; layer < gzip_layers; ++layer) archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (item.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.link.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.link.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (item.kind == ArchiveEntry::Kind::File && !item.contents.empty()) {
      archive_write_data(writer, item.contents.data(), item.contents.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

inline std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) { return make_tar(entries, 1); }

// An archive written to a file and open for reading, as the installer takes it.
class ArchiveFile {
 public:
  ArchiveFile(const std::filesystem::path& path, std::string_view contents) {
    write_file(path, contents);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ArchiveFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace orvel::testing
