# Cross-compiling to WebAssembly with Debian's LLVM 14: clang++-14 for wasm32-wasi, lld-14, the
# wasi-libc sysroot under /usr and libc++/libc++abi for wasm32 under llvm-14.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# The compiler checks link no program: a wasm module here has no C entry point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(GLIMSA_WASM_LIBCXX_INCLUDE /usr/lib/llvm-14/include/wasm32-wasi/c++/v1)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${GLIMSA_WASM_LIBCXX_INCLUDE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
