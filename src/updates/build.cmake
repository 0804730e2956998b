# The updater speaks HTTPS through libcurl, checks minisign signatures with
# libsodium, unpacks releases with libarchive and reads a bundle's Info.plist
# with libplist.
pkg_check_modules(ORVEL_UPDATER_DEPS REQUIRED IMPORTED_TARGET libcurl libsodium libarchive libplist-2.0)
target_link_libraries(orvel_core PUBLIC PkgConfig::ORVEL_UPDATER_DEPS)
