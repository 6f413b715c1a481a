target_link_libraries(glimsa_host PUBLIC glimsa_builtin_module)
# PNG captures.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(glimsa_host PUBLIC PkgConfig::LIBPNG)
