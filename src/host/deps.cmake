target_link_libraries(glimsa_host PUBLIC glimsa_builtin_module)
# The window and the sound device.
find_package(SDL2 REQUIRED)
target_link_libraries(glimsa_host PUBLIC SDL2::SDL2)
# PNG captures.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(glimsa_host PUBLIC PkgConfig::LIBPNG)
