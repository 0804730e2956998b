add_executable(single_instance_probe ${CMAKE_SOURCE_DIR}/tests/single_instance/probe.cpp)
target_link_libraries(single_instance_probe PRIVATE orvel_core)
target_compile_definitions(single_instance_tests PRIVATE
  SINGLE_INSTANCE_PROBE="$<TARGET_FILE:single_instance_probe>")
add_dependencies(single_instance_tests single_instance_probe)
