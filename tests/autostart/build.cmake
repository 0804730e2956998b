# Open at Login end to end: the real Doctor executable writes its autostart
# entry from the menu, and a real openbox login starts it from there, on its
# own display with a temporary HOME (tests/e2e/with_display.sh).
if(ORVEL_GTK AND TARGET orvel_doctor)
  add_test(NAME autostart_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/with_display.sh -- ${CMAKE_SOURCE_DIR}/tests/autostart/autostart_e2e.sh
            $<TARGET_FILE:orvel_doctor>)
  set_tests_properties(autostart_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
