# Browser tests of the built-in page: Debian's chromium driven by playwright-core
# (installed into node_modules by scripts/install-deps), against a test server
# that answers with the shell's own serving code.
add_executable(orvel_page_server ${CMAKE_CURRENT_LIST_DIR}/page_server.cpp)
target_link_libraries(orvel_page_server PRIVATE orvel_context_doctor)

find_program(ORVEL_NODE node)
if(ORVEL_NODE)
  file(GLOB page_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  add_test(NAME page_tests
    COMMAND ${ORVEL_NODE} --test --test-concurrency=1 ${page_test_files}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(page_tests PROPERTIES
    ENVIRONMENT "ORVEL_PAGE_SERVER=$<TARGET_FILE:orvel_page_server>;ORVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    LABELS browser
    RESOURCE_LOCK gui
    TIMEOUT 600)
else()
  message(WARNING "node not found: the built-in page's browser tests are not registered")
endif()
