# One executable per edition, named by its product name ("Orvel Doctor"), built
# from the one shell library plus the configuration generated for the edition.
if(NOT COMMAND orvel_edition_context)
  message(WARNING "edition configuration generator missing: edition executables skipped")
  return()
endif()
foreach(edition IN LISTS ORVEL_EDITIONS)
  file(READ ${CMAKE_SOURCE_DIR}/flavours/${edition}.json identity)
  string(JSON product_name GET "${identity}" productName)
  orvel_edition_context(${edition} edition_context_sources)
  add_executable(orvel_${edition} ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${edition_context_sources})
  target_link_libraries(orvel_${edition} PRIVATE orvel_gtk)
  set_target_properties(orvel_${edition} PROPERTIES OUTPUT_NAME "${product_name}")
endforeach()
