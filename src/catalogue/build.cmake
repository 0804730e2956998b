# The edition catalogue is compiled into every build.
orvel_embed_text(orvel_core catalogue_json ${CMAKE_SOURCE_DIR}/flavours.json)
