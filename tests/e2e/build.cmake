# End-to-end tests of the real window layer and of the edition executables,
# each run on its own Xvfb display with a temporary HOME (with_display.sh).
if(NOT ORVEL_GTK)
  return()
endif()

set(orvel_e2e_dir ${CMAKE_SOURCE_DIR}/tests/e2e)

# The GTK window layer itself, driven through the platform seam.
file(GLOB gtk_backend_test_sources CONFIGURE_DEPENDS ${orvel_e2e_dir}/backend/*.cpp)
add_executable(gtk_backend_tests ${gtk_backend_test_sources})
find_package(OpenSSL REQUIRED)
target_link_libraries(gtk_backend_tests PRIVATE orvel_gtk orvel_context_doctor OpenSSL::SSL OpenSSL::Crypto
  GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(gtk_backend_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME gtk_backend COMMAND ${orvel_e2e_dir}/with_display.sh -- $<TARGET_FILE:gtk_backend_tests>)
set_tests_properties(gtk_backend PROPERTIES LABELS e2e TIMEOUT 600 RESOURCE_LOCK gui)
# The real event loop: ending the main window, by closing it or by Quit,
# ends the program with status 0 while other windows are still open.
add_executable(gtk_exit_check ${orvel_e2e_dir}/exit/exit_check.cpp)
target_link_libraries(gtk_exit_check PRIVATE orvel_gtk orvel_context_doctor)
target_include_directories(gtk_exit_check PRIVATE ${orvel_e2e_dir})
foreach(way IN ITEMS close-main quit)
  add_test(NAME gtk_exit_${way} COMMAND ${orvel_e2e_dir}/with_display.sh -- $<TARGET_FILE:gtk_exit_check> ${way})
  set_tests_properties(gtk_exit_${way} PROPERTIES LABELS e2e TIMEOUT 60 RESOURCE_LOCK gui)
endforeach()
# Quit with a message dialog open: the dialog answers Cancel before the loop ends.
add_test(NAME gtk_exit_quit_with_dialog
  COMMAND ${orvel_e2e_dir}/with_display.sh -- $<TARGET_FILE:gtk_exit_check> quit-with-dialog)
set_tests_properties(gtk_exit_quit_with_dialog PROPERTIES LABELS e2e TIMEOUT 60
  PASS_REGULAR_EXPRESSION "the dialog answered Cancel\n(.*\n)?event loop ended with 0\n")

# Window commands act on the window the user is in: the shell's windows driven
# by real keys and clicks, without a window manager and under openbox.
add_executable(gtk_focus_check ${orvel_e2e_dir}/focus/focus_check.cpp ${orvel_e2e_dir}/backend/local_http_server.cpp)
target_link_libraries(gtk_focus_check PRIVATE orvel_gtk orvel_context_doctor OpenSSL::SSL OpenSSL::Crypto)
target_include_directories(gtk_focus_check PRIVATE ${orvel_e2e_dir} ${orvel_e2e_dir}/backend)
foreach(window_manager IN ITEMS none openbox)
  add_test(NAME window_focus_${window_manager}
    COMMAND ${orvel_e2e_dir}/with_display.sh -- /usr/bin/python3 ${orvel_e2e_dir}/window_focus.py
            --program $<TARGET_FILE:gtk_focus_check> --window-manager ${window_manager})
  set_tests_properties(window_focus_${window_manager} PROPERTIES LABELS e2e TIMEOUT 180 RESOURCE_LOCK gui)
endforeach()

# The start page stays alive on screen while the portal page is on its way:
# the main window against a portal whose page never comes, read in pixels.
add_executable(start_page_check ${orvel_e2e_dir}/start_page/start_page_check.cpp
  ${orvel_e2e_dir}/backend/local_http_server.cpp ${orvel_e2e_dir}/backend/test_site_trust.cpp)
target_link_libraries(start_page_check PRIVATE orvel_gtk orvel_context_doctor OpenSSL::SSL OpenSSL::Crypto)
target_include_directories(start_page_check PRIVATE ${orvel_e2e_dir} ${orvel_e2e_dir}/backend)
foreach(portal IN ITEMS slow unreachable)
  add_test(NAME start_page_on_screen_${portal}
    COMMAND ${orvel_e2e_dir}/with_display.sh -- /usr/bin/python3 ${orvel_e2e_dir}/start_page_on_screen.py
            --program $<TARGET_FILE:start_page_check> --portal ${portal}
            --screenshots ${CMAKE_BINARY_DIR}/e2e/start-page-${portal})
  set_tests_properties(start_page_on_screen_${portal} PROPERTIES LABELS e2e TIMEOUT 180)
endforeach()

add_test(NAME website_data_restart COMMAND ${orvel_e2e_dir}/website_data_restart.sh $<TARGET_FILE:gtk_backend_tests>)
set_tests_properties(website_data_restart PROPERTIES LABELS e2e TIMEOUT 120 RESOURCE_LOCK gui)

# The Doctor edition's executable: its main window, the start page's card in
# English and Bengali read through the accessibility tree, the menu bar in the
# theme's colours, a screenshot, and status 0 when the window is closed by the
# window manager or with Ctrl+W.
if(TARGET orvel_doctor)
  # The one closed with Ctrl+W runs for a user whose GTK settings ask for the dark theme.
  foreach(close IN ITEMS window-manager ctrl-w)
    set(theme_argument "")
    if(close STREQUAL "ctrl-w")
      set(theme_argument --dark)
    endif()
    add_test(NAME doctor_main_window_${close}
      COMMAND ${orvel_e2e_dir}/with_display.sh --a11y -- /usr/bin/python3 ${orvel_e2e_dir}/doctor_window.py
              --executable $<TARGET_FILE:orvel_doctor> --close ${close} ${theme_argument}
              --screenshot ${CMAKE_BINARY_DIR}/e2e/doctor-main-window-${close}.png)
    set_tests_properties(doctor_main_window_${close} PROPERTIES LABELS e2e TIMEOUT 180 RESOURCE_LOCK gui)
  endforeach()
  # A second launch hands over to the running program without a display, past
  # idle and stopped peers, and never to another user's socket.
  add_test(NAME doctor_second_launch
    COMMAND ${orvel_e2e_dir}/with_display.sh -- /usr/bin/python3 ${orvel_e2e_dir}/second_launch.py
            --executable $<TARGET_FILE:orvel_doctor>)
  set_tests_properties(doctor_second_launch PROPERTIES LABELS e2e TIMEOUT 240 RESOURCE_LOCK gui)
endif()

# How the program ends: the clipboard handed to a stand-in clipboard manager at
# Quit and at the main window's end, open dialogs that keep nothing alive, and
# the end of the desktop session (SIGTERM, SIGHUP, a stand-in session manager)
# that keeps the placement, without a window manager and under openbox.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(clipboard_manager_stand_in ${orvel_e2e_dir}/exit/clipboard_manager.cpp)
target_link_libraries(clipboard_manager_stand_in PRIVATE PkgConfig::X11)
# Loaded into the program to report changes of the environment beside other threads.
add_library(env_guard MODULE ${orvel_e2e_dir}/exit/env_guard.cpp)
target_link_libraries(env_guard PRIVATE ${CMAKE_DL_LIBS})
set(program_end_cases clipboard dialogs)
if(TARGET orvel_doctor)
  list(APPEND program_end_cases session)
endif()
foreach(case IN LISTS program_end_cases)
  foreach(window_manager IN ITEMS none openbox)
    add_test(NAME program_end_${case}_${window_manager}
      COMMAND ${orvel_e2e_dir}/with_display.sh -- /usr/bin/python3 ${orvel_e2e_dir}/program_end.py
              --case ${case} --window-manager ${window_manager}
              --focus-check $<TARGET_FILE:gtk_focus_check>
              --clipboard-manager $<TARGET_FILE:clipboard_manager_stand_in>
              --doctor $<$<TARGET_EXISTS:orvel_doctor>:$<TARGET_FILE:orvel_doctor>>
              --session-manager ${orvel_e2e_dir}/exit/session_manager.py
              --env-guard $<TARGET_FILE:env_guard>)
    set_tests_properties(program_end_${case}_${window_manager} PROPERTIES LABELS e2e TIMEOUT 300)
  endforeach()
endforeach()
