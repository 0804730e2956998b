# Autostart entries are read with GLib's key-file reader, the one most login
# runners read them with. GLib alone: the core stays free of GTK.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(orvel_core PRIVATE PkgConfig::GLIB)
