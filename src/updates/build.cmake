# The updater speaks HTTPS through libcurl, checks minisign signatures with
# libsodium, unpacks releases with libarchive and reads a bundle's Info.plist
# with libplist. The program opens them when the updater first needs them
# (updater_libraries.cpp), so only their headers and their sonames are taken
# here; whatever else links against them (the tests) links them itself.
pkg_check_modules(ORVEL_UPDATER_DEPS REQUIRED IMPORTED_TARGET libcurl libsodium libarchive libplist-2.0)
target_include_directories(orvel_core SYSTEM PUBLIC ${ORVEL_UPDATER_DEPS_INCLUDE_DIRS})
target_link_libraries(orvel_core PUBLIC ${CMAKE_DL_LIBS})

# The soname of each library, read from the library the build would have linked.
function(orvel_updater_soname variable library)
  find_library(orvel_${library}_path NAMES ${library} HINTS ${ORVEL_UPDATER_DEPS_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${orvel_${library}_path} OUTPUT_VARIABLE dynamic_section
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dynamic_section MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "no soname in ${orvel_${library}_path}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" soname)
  target_compile_definitions(orvel_core PRIVATE ${variable}="${soname}")
endfunction()
orvel_updater_soname(ORVEL_CURL_SONAME curl)
orvel_updater_soname(ORVEL_SODIUM_SONAME sodium)
orvel_updater_soname(ORVEL_ARCHIVE_SONAME archive)
orvel_updater_soname(ORVEL_PLIST_SONAME plist-2.0)
