# A small program that saves one of the program's files over and over, for
# the tests that kill it at random moments.
add_executable(files_probe ${CMAKE_SOURCE_DIR}/tests/files/probe.cpp)
target_link_libraries(files_probe PRIVATE orvel_core)
target_include_directories(files_probe PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(files_tests PRIVATE FILES_PROBE="$<TARGET_FILE:files_probe>")
add_dependencies(files_tests files_probe)

# Where the real Doctor executable keeps its files, end to end on its own
# display with a temporary HOME (tests/e2e/with_display.sh).
if(ORVEL_GTK AND TARGET orvel_doctor)
  add_test(NAME data_folder_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/with_display.sh -- ${CMAKE_SOURCE_DIR}/tests/files/data_folder_e2e.sh
            $<TARGET_FILE:orvel_doctor>)
  set_tests_properties(data_folder_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
