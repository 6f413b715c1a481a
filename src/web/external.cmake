# The web build as part of the main build: a separate CMake build of src/web with the wasm32-wasi
# toolchain, fed with the show data and the built-in module the native tools generate, leaving
# the page (HTML, JS and one .wasm) in build/web/.
include(ExternalProject)

find_program(GLIMSA_WASM_CLANG clang++-14)
find_program(GLIMSA_WASM_LD wasm-ld-14)
find_program(GLIMSA_WASM_OPT wasm-opt)
set(glimsa_web_default OFF)
if(GLIMSA_WASM_CLANG AND GLIMSA_WASM_LD AND GLIMSA_WASM_OPT AND NOT GLIMSA_SANITIZE)
  set(glimsa_web_default ON)
endif()
option(GLIMSA_BUILD_WEB "Build the web page (wasm32-wasi with clang++-14, lld-14 and binaryen)"
  ${glimsa_web_default})

if(GLIMSA_BUILD_WEB)
  set(GLIMSA_PAGE_DIR ${PROJECT_BINARY_DIR}/web)
  ExternalProject_Add(glimsa_web
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/web-build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/wasm32-wasi.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DGLIMSA_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DGLIMSA_GENERATED_DIR=${PROJECT_BINARY_DIR}/generated
      -DGLIMSA_PAGE_DIR=${GLIMSA_PAGE_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON
    DEPENDS glimsa_show_data glimsa_builtin_module)
endif()
