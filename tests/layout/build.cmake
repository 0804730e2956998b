# The start-up assembly sits at the top of the program: only the edition
# executables may include it, so that every capability stays below it.
add_test(NAME layout_only_main_includes_app
  COMMAND sh -c "! grep -rn '#include \"app/' --exclude-dir=app --exclude-dir=main src"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(layout_only_main_includes_app PROPERTIES LABELS layout)
