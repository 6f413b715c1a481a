# The web checks (label `web`): the wasm build under Node against the native commands, and the
# page in headless Chromium. They run when the web page is built (GLIMSA_BUILD_WEB).
if(NOT GLIMSA_BUILD_WEB)
  return()
endif()
find_program(GLIMSA_NODE node REQUIRED)
add_test(NAME web.wasm_matches_native
  COMMAND ${GLIMSA_NODE} ${CMAKE_CURRENT_LIST_DIR}/wasm_matches_native.mjs
          ${PROJECT_BINARY_DIR}/web ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/web-native)
set_tests_properties(web.wasm_matches_native PROPERTIES LABELS web TIMEOUT 300)
