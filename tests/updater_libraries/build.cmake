# The sonames the program opens, for the test to ask whether each is loaded.
get_target_property(orvel_core_definitions orvel_core COMPILE_DEFINITIONS)
foreach(definition IN LISTS orvel_core_definitions)
  if(definition MATCHES "^ORVEL_[A-Z]+_SONAME=")
    target_compile_definitions(updater_libraries_tests PRIVATE ${definition})
  endif()
endforeach()
