# Cross build of the Windows programs with Debian's MinGW-w64 (x86_64, posix
# thread model), their tests run under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOSUTILS_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex through winpthreads,
# which GoogleTest needs; linked statically below like the rest.
set(CMAKE_C_COMPILER ${DOSUTILS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOSUTILS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DOSUTILS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DOSUTILS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the programs need only KERNEL32 and the C runtime (msvcrt), no
# libstdc++, libgcc or winpthread DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the Windows tests under Wine, in the build's own prefix,
# headless; exit codes and output bytes come through unchanged.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
