# The build-time generators (tools/buildgen) and the built-in page's asset table.
#
# The generator runs on the build machine while the shell is built. The
# top-level options add sanitizer flags to every target of this directory; the
# generator gets its own option lists instead, so a sanitized build still
# produces an ordinary host tool.
pkg_check_modules(ORVEL_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ORVEL_PNG REQUIRED IMPORTED_TARGET libpng)

file(GLOB orvel_buildgen_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/buildgen/*.cpp)
add_executable(orvel_buildgen ${orvel_buildgen_sources})
set_property(TARGET orvel_buildgen PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra -Wpedantic -Werror)
set_property(TARGET orvel_buildgen PROPERTY LINK_OPTIONS "")
target_include_directories(orvel_buildgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orvel_buildgen PRIVATE PkgConfig::BROTLI PkgConfig::ORVEL_SODIUM PkgConfig::ORVEL_PNG
  nlohmann_json::nlohmann_json)

# The page's files, compressed into the program: nothing is read from disk at run time.
set(ORVEL_PAGE_FOLDER ${CMAKE_SOURCE_DIR}/offline)
set(ORVEL_PAGE_FILES index.html offline.css offline.js orvel-logo.png)
list(TRANSFORM ORVEL_PAGE_FILES PREPEND ${ORVEL_PAGE_FOLDER}/ OUTPUT_VARIABLE orvel_page_paths)
set(orvel_page_assets ${CMAKE_BINARY_DIR}/generated/assets/page_assets.cpp)
add_custom_command(
  OUTPUT ${orvel_page_assets}
  COMMAND orvel_buildgen page-assets ${orvel_page_assets} ${ORVEL_PAGE_FOLDER} offline.js ${ORVEL_PAGE_FILES}
  DEPENDS orvel_buildgen ${orvel_page_paths}
  COMMENT "Compressing the built-in page"
  VERBATIM)
target_sources(orvel_core PRIVATE ${orvel_page_assets})

# The default window icon, drawn from the same description as the page logo.
set(orvel_window_icon ${CMAKE_BINARY_DIR}/generated/config/window_icon.cpp)
add_custom_command(
  OUTPUT ${orvel_window_icon}
  COMMAND orvel_buildgen window-icon ${orvel_window_icon}
  DEPENDS orvel_buildgen
  COMMENT "Drawing the default window icon"
  VERBATIM)
target_sources(orvel_core PRIVATE ${orvel_window_icon})

# Redraws the committed logo and every edition's bundle icons from the drawing
# (run by hand after changing it; a test checks that they agree).
set(orvel_icon_folders)
foreach(edition IN LISTS ORVEL_EDITIONS)
  list(APPEND orvel_icon_folders ${CMAKE_SOURCE_DIR}/icons/${edition})
endforeach()
add_custom_target(orvel_redraw_mark
  COMMAND orvel_buildgen mark ${ORVEL_PAGE_FOLDER}/orvel-logo.png ${orvel_icon_folders}
  DEPENDS orvel_buildgen
  VERBATIM)
