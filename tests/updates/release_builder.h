#pragma once
// Builds gzip-compressed tar archives in memory, as the release pipeline does.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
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

// Has `writer` append what it writes to `out`, with no padding at the end.
inline void write_into(archive* writer, std::string& out) {
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
}

// A tar archive of `entries` under `gzip_layers` layers of gzip.
inline std::string make_tar(const std::vector<ArchiveEntry>& entries, int gzip_layers) {
  std::string out;
  archive* writer = archive_write_new();
  for (int layer = 0; layer < gzip_layers; ++layer) archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  write_into(writer, out);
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

// `data` as one gzip member. Members one after the other read as one stream.
inline std::string gzip_member(std::string_view data) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_raw(writer);
  write_into(writer, out);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(writer, entry);
  archive_entry_free(entry);
  while (!data.empty()) {
    const la_ssize_t written = archive_write_data(writer, data.data(), data.size());
    if (written <= 0) break;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// `count` zero bytes in gzip, built from a few compressed chunks repeated, so
// that gigabytes cost the test next to nothing.
inline std::string gzipped_zeros(std::uint64_t count) {
  constexpr std::uint64_t kChunk = 16u << 20;
  const std::string chunk = gzip_member(std::string(kChunk, '\0'));
  std::string out;
  for (; count >= kChunk; count -= kChunk) out += chunk;
  if (count > 0) out += gzip_member(std::string(count, '\0'));
  return out;
}

// `width` bytes of a tar header field: octal digits and a NUL, or base-256
// where the digits do not fit, as GNU tar writes large numbers.
inline void put_number(char* field, std::size_t width, std::uint64_t value) {
  std::uint64_t limit = 1;
  for (std::size_t digit = 0; digit + 1 < width; ++digit) limit *= 8;
  if (value < limit) {
    for (std::size_t at = width - 1; at-- > 0; value /= 8) field[at] = static_cast<char>('0' + value % 8);
    field[width - 1] = '\0';
    return;
  }
  std::memset(field, 0, width);
  for (std::size_t at = width; at-- > 1; value >>= 8) field[at] = static_cast<char>(value & 0xff);
  field[0] = static_cast<char>(0x80);
}

// A piece of a sparse file: `length` bytes of data at `offset`.
struct SparseBlock {
  std::uint64_t offset;
  std::uint64_t length;
};

// A release whose bundle holds, besides its executable, an old-style GNU
// sparse file at Contents/Resources/sparse that declares `declared` bytes
// and maps `blocks` (up to four), whose data are zeros.
inline std::string make_sparse_release(std::uint64_t declared, const std::vector<SparseBlock>& blocks) {
  std::string tar = make_tar({{"Orvel Doctor.app/", "", 0755, ArchiveEntry::Kind::Folder, ""},
                              {"Orvel Doctor.app/Contents/", "", 0755, ArchiveEntry::Kind::Folder, ""},
                              {"Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755,
                               ArchiveEntry::Kind::File, ""}},
                             0);
  tar.resize(tar.size() - 1024);  // the end of the archive comes after the sparse file

  char header[512] = {};
  std::strcpy(header, "Orvel Doctor.app/Contents/Resources/sparse");
  put_number(header + 100, 8, 0644);
  put_number(header + 108, 8, 0);
  put_number(header + 116, 8, 0);
  std::uint64_t stored = 0;
  for (const SparseBlock& block : blocks) stored += block.length;
  put_number(header + 124, 12, stored);
  put_number(header + 136, 12, 1700000000);
  header[156] = 'S';
  std::memcpy(header + 257, "ustar  ", 8);  // the GNU magic and version
  for (std::size_t i = 0; i < std::min<std::size_t>(blocks.size(), 4); ++i) {
    put_number(header + 386 + 24 * i, 12, blocks[i].offset);
    put_number(header + 386 + 24 * i + 12, 12, blocks[i].length);
  }
  put_number(header + 483, 12, declared);
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (const char byte : header) sum += static_cast<unsigned char>(byte);
  put_number(header + 148, 7, sum);
  tar.append(header, sizeof header);

  // The data, its padding to a whole block and the end of the archive are all zeros.
  return gzip_member(tar) + gzipped_zeros((stored + 511) / 512 * 512 + 1024);
}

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
