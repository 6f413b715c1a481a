target_link_libraries(${target} PRIVATE glimsa_host)
# The window test reads the X server's screen.
find_package(X11 REQUIRED)
target_link_libraries(${target} PRIVATE X11::X11)
# Some tests run the commands themselves.
add_dependencies(${target} glimsa glimsa-play)
# The key mapping and display mode tests call the window library's own functions.
target_link_libraries(${target} PRIVATE glimsa_sdl)
