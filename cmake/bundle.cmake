# bundle_zip: the Windows bundle as one zip archive,
# build/windows/zandrel-notes-windows.zip, holding what bundle/ holds:
# zandrelnotes.exe, zandrel_mcp.exe, the engine and plugin DLLs and data/.
set(_bundle_dir ${CMAKE_BINARY_DIR}/bundle)
set(_bundle_zip ${CMAKE_BINARY_DIR}/zandrel-notes-windows.zip)
set(_bundle_targets zandrelnotes zandrel_mcp flutter_windows
                    ${FLUTTER_STANDIN_PLUGINS})
set(_bundle_files data)
foreach(_target IN LISTS _bundle_targets)
  list(APPEND _bundle_files $<TARGET_FILE_NAME:${_target}>)
endforeach()
add_custom_target(bundle_zip
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_bundle_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${_bundle_zip} --format=zip
          ${_bundle_files}
  WORKING_DIRECTORY ${_bundle_dir}
  COMMENT "Packing the Windows bundle into ${_bundle_zip}"
  VERBATIM)
add_dependencies(bundle_zip ${_bundle_targets} flutter_standin_data)
