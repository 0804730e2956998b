# orvel_edition_context(<id> <out_var>): sets <out_var> to the generated C++
# source that defines `orvel::config::generated_context` for the edition <id>,
# from flavours/<id>.json. Add that source to the edition's executable, or link
# the library `orvel_context_<id>` that holds it. Needs orvel_buildgen
# (src/assets/build.cmake).
function(orvel_edition_context id out_var)
  set(source ${CMAKE_BINARY_DIR}/generated/config/context_${id}.cpp)
  if(NOT TARGET orvel_context_${id})
    set(identity ${CMAKE_SOURCE_DIR}/flavours/${id}.json)
    add_custom_command(
      OUTPUT ${source}
      COMMAND orvel_buildgen context ${source} ${identity} ${PROJECT_VERSION}
      DEPENDS orvel_buildgen ${identity}
      COMMENT "Generating the ${id} edition's configuration"
      VERBATIM)
    add_library(orvel_context_${id} STATIC ${source})
    target_link_libraries(orvel_context_${id} PUBLIC orvel_core)
  endif()
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()

foreach(edition IN LISTS ORVEL_EDITIONS)
  orvel_edition_context(${edition} unused)
endforeach()
