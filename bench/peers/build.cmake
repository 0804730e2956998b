# The start-up benchmark's own programs: the paint watcher, the bare web view
# and the module that sizes MiniBrowser's window at launch.
pkg_check_modules(BENCH_X11 REQUIRED IMPORTED_TARGET x11 xext)
add_executable(paint_watch ${CMAKE_CURRENT_LIST_DIR}/paint_watch.c)
target_link_libraries(paint_watch PRIVATE PkgConfig::BENCH_X11)
add_executable(bare_webview ${CMAKE_CURRENT_LIST_DIR}/bare_webview.c)
target_link_libraries(bare_webview PRIVATE PkgConfig::GTK)
add_library(window_size_module MODULE ${CMAKE_CURRENT_LIST_DIR}/window_size_module.c)
target_link_libraries(window_size_module PRIVATE PkgConfig::GTK)
