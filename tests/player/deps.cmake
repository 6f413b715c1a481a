target_link_libraries(${target} PRIVATE glimsa_modwriter)
# The end-to-end tests run the player-only command.
if(TARGET glimsa-play)
  add_dependencies(${target} glimsa-play)
endif()
# The player-only command's start-up runs in process.
target_link_libraries(${target} PRIVATE glimsa_host)
