# libcurl's URL API parses the same corpus side by side, as the yardstick.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(url_bench PRIVATE PkgConfig::CURL)
