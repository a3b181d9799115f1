# Build settings shared by every target.

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
                          _WIN32_WINNT=0x0A00)
endif()
add_compile_options(-Wall -Wextra)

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

# zandrel_ship(target): a deliverable. On Windows it is built into bundle/,
# the folder that ships; natively it stays in bin/.
function(zandrel_ship target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bundle)
  endif()
endfunction()
