target_link_libraries(${target} PRIVATE glimsa_fuzz_play glimsa_host)
