# End-to-end tests of the real window layer and of the edition executables,
# each run on its own Xvfb display with a temporary HOME (with_display.sh).
if(NOT ORVEL_GTK)
  return()
endif()

set(orvel_e2e_dir ${CMAKE_SOURCE_DIR}/tests/e2e)

# The GTK window layer itself, driven through the platform seam.
file(GLOB gtk_backend_test_sources CONFIGURE_DEPENDS ${orvel_e2e_dir}/backend/*.cpp)
add_executable(gtk_backend_tests ${gtk_backend_test_sources})
target_link_libraries(gtk_backend_tests PRIVATE orvel_gtk orvel_context_doctor GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(gtk_backend_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME gtk_backend COMMAND ${orvel_e2e_dir}/with_display.sh -- $<TARGET_FILE:gtk_backend_tests>)
set_tests_properties(gtk_backend PROPERTIES LABELS e2e TIMEOUT 600)
