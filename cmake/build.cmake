# Build settings shared by every target.

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
                          _WIN32_WINNT=0x0A00)
endif()
add_compile_options(-Wall -Wextra)

# Hardened code: stack cookies in every function that holds an array or a
# local whose address is taken, and checked copies where the size of the
# destination is known, in every build but the sanitizer and fuzz builds
# (which check more than this) and natively too. _FORTIFY_SOURCE needs
# optimisation, which only a Debug build goes without. The flag is passed to
# the linker as well, which then links the checks' runtime (libssp).
if(NOT ZANDREL_SANITIZE AND NOT ZANDREL_FUZZ)
  add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>
    $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-fstack-protector-strong)
endif()

# What ships on Windows keeps its symbols apart (zandrel_ship below), so the
# build records line tables and functions (-g1: enough to name the function
# and line of a crash address); source and build paths are recorded under
# one fixed root, /zandrel-notes, so that where the tree was checked out
# leaves no trace in the binaries.
if(WIN32)
  add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-g1>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/zandrel-notes>)
endif()

# Boost.Beast is header-only. For the cross build only the boost folder may
# reach the include path, never the whole system include folder, so it is
# reached through a symlink in the build tree.
add_library(boost_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_boost_dir ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${_boost_dir})
  file(CREATE_LINK /usr/include/boost ${_boost_dir}/boost SYMBOLIC)
  target_include_directories(boost_headers SYSTEM INTERFACE ${_boost_dir})
endif()

# zandrel_ship(target): a deliverable. On Windows it is built into bin/
# (beside the tests) and copied into bundle/, the folder that ships, without
# its symbols and debug information: those go to symbols/<file>.debug, which
# the shipped file names in its .gnu_debuglink (with the symbol file's CRC),
# so that gdb and addr2line turn a crash address into a function and line.
# objcopy stamps the files it writes with SOURCE_DATE_EPOCH: 0, as the
# linker leaves them (no time stamp), so the same sources give the same
# bytes. Natively a deliverable stays in bin/.
function(zandrel_ship target)
  if(NOT WIN32)
    return()
  endif()
  set(_file $<TARGET_FILE_NAME:${target}>)
  set(_symbols ${CMAKE_BINARY_DIR}/symbols/${_file}.debug)
  set(_objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bundle
            ${CMAKE_BINARY_DIR}/symbols
    COMMAND ${_objcopy} --only-keep-debug $<TARGET_FILE:${target}> ${_symbols}
    COMMAND ${_objcopy} --strip-all --add-gnu-debuglink=${_symbols}
            $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/bundle/${_file}
    VERBATIM)
endfunction()
