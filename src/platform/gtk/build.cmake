# The empty theme the first widgets are styled with (deferred_theme.cpp), built
# into the program as a GResource.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
set(deferred_theme_dir ${CMAKE_CURRENT_LIST_DIR}/deferred_theme)
set(deferred_theme_source ${CMAKE_BINARY_DIR}/generated/deferred_theme_resource.c)
add_custom_command(
  OUTPUT ${deferred_theme_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name orvel_deferred_theme
          --sourcedir ${deferred_theme_dir} --target ${deferred_theme_source}
          ${deferred_theme_dir}/deferred_theme.gresource.xml
  DEPENDS ${deferred_theme_dir}/deferred_theme.gresource.xml ${deferred_theme_dir}/gtk.css
  VERBATIM)
target_sources(orvel_gtk PRIVATE ${deferred_theme_source})
