#pragma once
// The setup hook: run once on the main thread when the event loop is ready. It
// prepares the application and creates the one main window on the start page.
#include <memory>

#include "shell/shell.h"
#include "common/result.h"
#include "platform/app.h"

namespace orvel::app {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr double kMainWindowWidth = 1440;
inline constexpr double kMainWindowHeight = 900;
inline constexpr double kMainWindowMinWidth = 1024;
inline constexpr double kMainWindowMinHeight = 700;

// Any error is fatal for the program (the caller stops it).
Result<void> setup_shell(platform::App& app, std::shared_ptr<Shell> shell);

}  // namespace orvel::app
