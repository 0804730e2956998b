# A small program that saves one of the program's files over and over, for
# the tests that kill it at random moments.
add_executable(files_probe ${CMAKE_SOURCE_DIR}/tests/files/probe.cpp)
target_link_libraries(files_probe PRIVATE orvel_core)
target_include_directories(files_probe PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(files_tests PRIVATE FILES_PROBE="$<TARGET_FILE:files_probe>")
add_dependencies(files_tests files_probe)
