#include "window_state/window_placement_facility.h"

#include <mutex>

#include "common/guarded.h"
#include "files/carry_over.h"
#include "files/paths.h"
#include "window_state/placement_file.h"
#include "window_state/placement_tracking.h"
#include "window_state/window_state_filter.h"

namespace orvel::window_state {
namespace {

// Shared by the facility and the event handlers it leaves on windows.
struct PlacementMemory {
  Guarded<PlacementTable> table;
  // Held for a whole restore: a move or resize the restore itself causes must
  // not be written back into the record being applied.
  std::mutex restore_lock;
};

void follow_events(const std::shared_ptr<PlacementMemory>& memory, const std::shared_ptr<platform::Window>& window) {
  // A weak reference: the handler lives inside the window it follows.
  std::weak_ptr<platform::Window> weak = window;
  window->add_event_handler([memory, weak, label = window->label()](const platform::WindowEvent& event) {
    auto live = weak.lock();
    if (!live) return;
    switch (event.kind) {
      case platform::WindowEventKind::Moved:
      case platform::WindowEventKind::Resized: {
        // A restore's own move or resize may arrive after the restore has
        // ended; it is no more the user's than one arriving during it.
        if (event.requested) return;
        std::unique_lock restoring(memory->restore_lock, std::try_to_lock);
        if (!restoring.owns_lock()) return;
        memory->table.with([&](PlacementTable& table) {
          if (auto it = table.find(label); it != table.end()) follow_window_event(*live, event, it->second);
        });
        return;
      }
      case platform::WindowEventKind::CloseRequested:
        memory->table.with([&](PlacementTable& table) {
          if (auto it = table.find(label); it != table.end()) (void)refresh_placement(*live, it->second);
        });
        return;
      default:
        return;
    }
  });
}

class WindowPlacementFacility final : public platform::Facility {
 public:
  explicit WindowPlacementFacility(std::string identifier)
      : identifier_(std::move(identifier)), memory_(std::make_shared<PlacementMemory>()) {}

  Result<void> on_build(platform::App&) override {
    memory_->table.set(read_placement_file(files::data_folder_to_read(identifier_, kPlacementFileName)));
    return {};
  }

  void on_window_created(platform::App& app, const std::shared_ptr<platform::Window>& window) override {
    if (!window_state_filter(window->label())) return;
    {
      std::lock_guard restoring(memory_->restore_lock);
      auto monitors = app.backend().monitors();
      memory_->table.with([&](PlacementTable& table) {
        // A failed restore leaves the window as it was built.
        (void)restore_placement(*window, table, monitors);
        table.try_emplace(window->label());
      });
    }
    follow_events(memory_, window);
  }

  void on_exit(platform::App& app) override {
    auto folder = files::data_folder(identifier_);
    if (!folder) return;
    auto windows = app.windows();
    memory_->table.with([&](PlacementTable& table) {
      for (const auto& window : windows) {
        auto it = table.find(window->label());
        if (it == table.end()) continue;
        // A window that cannot be read leaves the previous file in place.
        if (!refresh_placement(*window, it->second)) return;
      }
      (void)write_placement_file(*folder, table);
    });
  }

 private:
  std::string identifier_;
  std::shared_ptr<PlacementMemory> memory_;
};

}  // namespace

std::unique_ptr<platform::Facility> make_window_placement(std::string identifier) {
  return std::make_unique<WindowPlacementFacility>(std::move(identifier));
}

}  // namespace orvel::window_state
