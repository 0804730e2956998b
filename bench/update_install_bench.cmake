# The benchmark serves its release from the updater tests' HTTPS feed server.
target_include_directories(update_install_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(update_install_bench PRIVATE ORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
