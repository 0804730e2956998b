#pragma once
// The one shared state of the running shell, created at start-up and shared by
// reference for the life of the program.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "catalogue/catalogue.h"
#include "common/guarded.h"
#include "navigation/navigation_policy.h"
#include "platform/clock.h"
#include "platform/menu.h"

namespace orvel {

struct ExternalOpen {
  std::string url;
  platform::Clock::Instant at;
};

using PendingDownloads = std::unordered_map<std::string, std::deque<std::filesystem::path>>;

class Shell {
 public:
  Shell(catalogue::Flavour selected_flavour, catalogue::Catalogue catalogue, navigation::NavigationPolicy policy,
        std::string portal_origin, std::string start_path, std::string app_version)
      : selected_flavour(std::move(selected_flavour)),
        catalogue(std::move(catalogue)),
        policy(std::move(policy)),
        portal_origin(std::move(portal_origin)),
        start_path(std::move(start_path)),
        app_version(std::move(app_version)) {}

  const catalogue::Flavour selected_flavour;
  const catalogue::Catalogue catalogue;
  const navigation::NavigationPolicy policy;
  const std::string portal_origin;
  const std::string start_path;
  const std::string app_version;

  // Popups and document windows share one sequence; the first number is 1.
  std::uint64_t next_window_number() { return window_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

  std::atomic<std::uint64_t> window_counter{0};
  Guarded<PendingDownloads> pending_downloads;
  Guarded<double> zoom{1.0};
  Guarded<std::optional<ExternalOpen>> last_external_open;
  Guarded<std::shared_ptr<platform::CheckMenuItem>> autostart_item;
};

}  // namespace orvel
