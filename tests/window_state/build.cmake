# The main window's placement end to end: the real Doctor executable on its own
# display with a temporary HOME (tests/e2e/with_display.sh).
if(ORVEL_GTK AND TARGET orvel_doctor)
  add_test(NAME placement_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/with_display.sh -- ${CMAKE_SOURCE_DIR}/tests/e2e/placement_e2e.sh
            $<TARGET_FILE:orvel_doctor>)
  set_tests_properties(placement_e2e PROPERTIES LABELS e2e TIMEOUT 300 RESOURCE_LOCK gui)
endif()
