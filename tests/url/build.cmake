# The conformance run over the Web Platform Tests' URL data, registered only
# where that data sits beside the repository.
if(EXISTS ${ORVEL_TESTDATA}/wpt-url)
  add_executable(url_conformance_tests ${CMAKE_SOURCE_DIR}/tests/url/conformance/wpt_url_conformance.cpp)
  target_link_libraries(url_conformance_tests PRIVATE orvel_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(url_conformance_tests PRIVATE ORVEL_WPT_URL_DIR="${ORVEL_TESTDATA}/wpt-url")
  gtest_discover_tests(url_conformance_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS url)
endif()
