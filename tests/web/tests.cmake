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

# The page served by tools/serve-web.py, as tools/run-web.sh serves it; puppeteer-core from
# tests/web/package-lock.json (tools/setup.sh runs `npm ci` there) driving Debian's chromium.
add_test(NAME web.page_in_chromium
  COMMAND ${GLIMSA_NODE} ${CMAKE_CURRENT_LIST_DIR}/page_in_chromium.mjs
          ${PROJECT_BINARY_DIR}/web ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/web-chromium
          ${PROJECT_SOURCE_DIR})
# Alone, so the display refreshes it counts on are not held up by other tests.
set_tests_properties(web.page_in_chromium PROPERTIES LABELS web TIMEOUT 300 RUN_SERIAL TRUE)

add_test(NAME web.key_codes
  COMMAND ${GLIMSA_NODE} ${CMAKE_CURRENT_LIST_DIR}/key_codes.mjs ${PROJECT_BINARY_DIR}/web)
set_tests_properties(web.key_codes PROPERTIES LABELS web TIMEOUT 60)
