# A small program that the tests run as a process of its own: it installs a
# release as another user, or plays a whole application that updates itself
# and restarts.
add_executable(updates_probe ${CMAKE_SOURCE_DIR}/tests/updates/probe.cpp)
target_link_libraries(updates_probe PRIVATE orvel_core)
target_include_directories(updates_probe PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(updates_tests PRIVATE UPDATES_PROBE="$<TARGET_FILE:updates_probe>")
add_dependencies(updates_tests updates_probe)
