# Cross build for 64-bit Windows with clang, on the headers, C++ runtime
# (libstdc++, posix threads) and libraries of the mingw-w64 GCC that the
# windows preset uses: a second compiler over the same Windows code, so the
# code keeps to what both compilers accept. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${_target})
set(CMAKE_CXX_COMPILER_TARGET ${_target})
set(CMAKE_RC_COMPILER ${_target}-windres)
# The mingw-w64 binutils, as for the GCC build (the bundle's symbol files
# and stripped copies are written by this objcopy).
set(CMAKE_AR /usr/bin/${_target}-ar)
set(CMAKE_RANLIB /usr/bin/${_target}-ranlib)
set(CMAKE_OBJCOPY /usr/bin/${_target}-objcopy)
set(CMAKE_STRIP /usr/bin/${_target}-strip)

set(CMAKE_SYSROOT /usr/${_target})
set(CMAKE_FIND_ROOT_PATH /usr/${_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# clang does not find the GCC of Debian's mingw-w64 by itself (its folder
# is named 12-posix, not a version), so its C++ headers and its libraries
# (libstdc++, libgcc, libssp) are named here. Its own include/ folder is
# not: it holds GCC's intrinsics, and clang brings its own.
#
# Sized deallocation is standard C++ (since C++14) and GCC's default; clang 14
# leaves it off unless asked. Without it the standard containers free through
# the unsized operator delete, and the bridge's allocator (allocator_win.cpp),
# which keeps large freed blocks by the size they are freed with, keeps none.
set(_gcc /usr/lib/gcc/${_target}/12-posix)
#
# Thread-local variables are emulated, as GCC does for this target: the C++
# runtime's own (std::call_once's, for one) are reached through GCC's
# emulation, which code built with clang's native TLS cannot link against.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${_gcc}/include/c++ -isystem ${_gcc}/include/c++/${_target} -isystem ${_gcc}/include/c++/backward -fsized-deallocation -femulated-tls")

# As in the GCC build: the runtime and winpthread linked statically, no time
# stamp in the PE header. -pthread links winpthread after the C++ runtime,
# which needs it (the posix variant's GCC does so on its own). LLVM's linker:
# GNU ld reports every type name string of the C++ runtime's exceptions
# twice over ("duplicate section ... has different size"), as clang emits
# them unpadded where GCC pads them; the two are the same string.
set(_link "-static -pthread -L${_gcc} -fuse-ld=lld -Wl,--no-insert-timestamp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")

set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-rules.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
