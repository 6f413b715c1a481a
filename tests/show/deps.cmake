target_link_libraries(${target} PRIVATE glimsa_builtin_module)
