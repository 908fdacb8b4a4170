# Builds the game for the web: Debian's clang and wasm-ld for WebAssembly
# with WASI's C library and libc++ (packages wasi-libc, libc++-dev-wasm32,
# libclang-rt-dev-wasm32, lld). Used by scripts/web.sh:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DLUMINOSK_COOK=<native cooker> ...
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian installs WASI's headers and libraries under /usr (include/wasm32-wasi, lib/wasm32-wasi).
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No exceptions in this C++ library for WebAssembly; wasm SIMD for the
# compositor's blend loops (every browser that runs the game has it).
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fno-exceptions")
set(LUMINOSK_WEB ON CACHE BOOL "Build the web backend and the site" FORCE)
