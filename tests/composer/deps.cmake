target_link_libraries(${target} PRIVATE glimsa_composer_lib)
