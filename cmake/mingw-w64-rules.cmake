# Rules for the mingw-w64 toolchain that CMake's own platform files would
# otherwise set (loaded after them). A WIN32 executable is a GUI program
# whose entry point takes the UTF-16 command line (wWinMain).
foreach(_lang C CXX)
  set(CMAKE_${_lang}_CREATE_WIN32_EXE "-mwindows -municode")
endforeach()
