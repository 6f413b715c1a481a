# The checks run on the composed module in the build folder and on its rendering by glimsa-play.
target_link_libraries(${target} PRIVATE glimsa_builtin_module)
add_dependencies(${target} glimsa_module glimsa-play)
