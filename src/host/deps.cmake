target_link_libraries(glimsa_host PUBLIC glimsa_builtin_module)
# The window and the sound device: libglimsa-sdl.so beside the executables, loaded by them only
# when a window or a sound device is opened (host/media.hpp). The executables depend on it so
# that building them builds it.
find_package(SDL2 REQUIRED)
add_library(glimsa_sdl SHARED ${GLIMSA_SDL_SOURCES})
target_include_directories(glimsa_sdl PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(glimsa_sdl PUBLIC SDL2::SDL2)
set_target_properties(glimsa_sdl PROPERTIES OUTPUT_NAME glimsa-sdl
                      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# PNG captures.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(glimsa_host PUBLIC PkgConfig::LIBPNG)
