# The serving tests compute the page script's digest themselves, with libsodium.
target_link_libraries(assets_tests PRIVATE PkgConfig::ORVEL_SODIUM)

# The committed page logo and bundle icons must be exactly the drawing of the mark.
set(orvel_mark_files ${CMAKE_SOURCE_DIR}/offline/orvel-logo.png)
foreach(edition IN LISTS ORVEL_EDITIONS)
  foreach(icon 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
    list(APPEND orvel_mark_files ${CMAKE_SOURCE_DIR}/icons/${edition}/${icon})
  endforeach()
endforeach()
add_test(NAME mark_images_match_the_drawing COMMAND orvel_buildgen check-mark ${orvel_mark_files})
set_tests_properties(mark_images_match_the_drawing PROPERTIES LABELS assets)
