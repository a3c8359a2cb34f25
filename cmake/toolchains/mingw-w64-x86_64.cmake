# Cross-compiling for Windows x86-64 with mingw-w64 (Debian: g++-mingw-w64-x86-64).
# The posix-threads variant of the compiler provides std::thread and std::mutex.
# Executables are linked fully static (libgcc, libstdc++, winpthread), so an .exe
# runs on a bare Windows or under Wine with nothing else installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link flags of the toolchain itself, not of the project: they say how a Windows
# executable is put together on this machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the .exe files wherever CMake or CTest needs to (test discovery, ctest).
find_program(ZELK_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT ZELK_WINE_LOADER)
    find_program(ZELK_WINE_LOADER NAMES wine64 wine)
endif()
if(ZELK_WINE_LOADER)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all ${ZELK_WINE_LOADER})
endif()
