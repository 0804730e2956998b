/*
 * Picks a free destination for each download and keeps it until the download ends.
 * reserve_destination searches and appends inside one `pending.with`, asking destination_available
 * about both the folder and every path already queued. take_back_reservation pops the front of the
 * URL's queue under the same guard, so repeated downloads of one URL get their paths back in the
 * order they were reserved.
 */
#include "downloads/reservation.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace orvel::downloads {

namespace {

// Matches the " (9999)" that fit_file_name leaves room for, so any numbered name stays within the
// byte limit.
constexpr int kLastNumberTried = 9999;

// For stem "report", number 2 and extension ".pdf" this gives folder/"report (2).pdf"; with no
// extension, folder/"report (2)".
std::filesystem::path numbered(const std::filesystem::path& folder, std::string_view stem, long number,
                               std::string_view extension) {
  std::string file_name(stem);
  file_name += " (" + std::to_string(number) + ")";
  file_name += extension;
  return folder / file_name;
}

}  // namespace

bool destination_available(const PendingDownloads& pending, const std::filesystem::path& candidate) {
  // The entry itself, not what it leads to: a name held by a dangling link is
  // not free, or saving there would fail and the webview would remove the link.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) return false;
  // Every URL's queue is searched, so a path reserved by another download blocks this one too.
  return std::none_of(pending.begin(), pending.end(), [&](const auto& entry) {
    const auto& queue = entry.second;
    return std::find(queue.begin(), queue.end(), candidate) != queue.end();
  });
}

std::filesystem::path reserve_destination(Guarded<PendingDownloads>& pending, const std::filesystem::path& folder,
                                          std::string_view name, const std::string& url_text) {
  return pending.with([&](PendingDownloads& reserved) {
    auto chosen = [&]() -> std::filesystem::path {
      auto plain = folder / name;
      if (destination_available(reserved, plain)) return plain;
      auto [stem, extension] = split_extension(name);
      for (int n = 1; n <= kLastNumberTried; ++n) {
        auto candidate = numbered(folder, stem, n, extension);
        if (destination_available(reserved, candidate)) return candidate;
      }
      return numbered(folder, stem, static_cast<long>(getpid()), extension);
    }();
    // operator[] makes an empty queue the first time a URL is seen; pushing to the back keeps the
    // oldest reservation at the front.
    reserved[url_text].push_back(chosen);
    return chosen;
  });
}

std::optional<std::filesystem::path> take_back_reservation(Guarded<PendingDownloads>& pending,
                                                           const std::string& url_text) {
  return pending.with([&](PendingDownloads& reserved) -> std::optional<std::filesystem::path> {
    auto entry = reserved.find(url_text);
    if (entry == reserved.end() || entry->second.empty()) return std::nullopt;
    // Moved out before pop_front, which destroys the front element.
    auto path = std::move(entry->second.front());
    entry->second.pop_front();
    return path;
  });
}

}  // namespace orvel::downloads
