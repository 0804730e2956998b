# The benchmark serves its release from the updater tests' HTTPS feed server.
target_include_directories(update_install_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(update_install_bench PRIVATE ORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# It builds and signs its release with the updater's libraries itself.
target_link_libraries(update_install_bench PRIVATE PkgConfig::ORVEL_UPDATER_DEPS)
