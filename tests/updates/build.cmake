# A small program that the tests run as a process of its own: it installs a
# release as another user, or plays a whole application that updates itself
# and restarts.
add_executable(updates_probe ${CMAKE_SOURCE_DIR}/tests/updates/probe.cpp)
target_link_libraries(updates_probe PRIVATE orvel_core)
target_include_directories(updates_probe PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(updates_tests PRIVATE UPDATES_PROBE="$<TARGET_FILE:updates_probe>")
add_dependencies(updates_tests updates_probe)

# Preloaded into the probe to kill it right after it moved the bundle, or to
# play a file system that cannot exchange two folders. Never sanitized: it is
# loaded ahead of everything else.
add_library(updates_rename_fault SHARED ${CMAKE_SOURCE_DIR}/tests/updates/rename_fault.c)
target_compile_options(updates_rename_fault PRIVATE -fno-sanitize=all)
target_link_options(updates_rename_fault PRIVATE -fno-sanitize=all)
target_link_libraries(updates_rename_fault PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(updates_tests PRIVATE UPDATES_RENAME_FAULT="$<TARGET_FILE:updates_rename_fault>")
add_dependencies(updates_tests updates_rename_fault)

# The tests build and sign releases and serve them with the updater's own
# libraries, which the program itself only opens when it first needs them.
target_link_libraries(updates_tests PRIVATE PkgConfig::ORVEL_UPDATER_DEPS)
target_link_libraries(updates_probe PRIVATE PkgConfig::ORVEL_UPDATER_DEPS)
