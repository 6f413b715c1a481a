target_link_libraries(${target} PRIVATE glimsa_fuzz_play)
