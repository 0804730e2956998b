# The configuration tests check the Doctor edition's generated record.
target_link_libraries(config_tests PRIVATE orvel_context_doctor PkgConfig::ORVEL_SODIUM)
