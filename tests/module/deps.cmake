target_link_libraries(${target} PRIVATE glimsa_modwriter glimsa_builtin_module)
