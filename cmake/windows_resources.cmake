# korvane_windows_resources(TARGET): builds Korvane.exe's icon, version and DPI-aware manifest
# (packaging/windows/korvane.rc.in) into TARGET.
function(korvane_windows_resources target)
  set(KORVANE_ICO ${PROJECT_SOURCE_DIR}/packaging/windows/korvane.ico)
  set(KORVANE_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/korvane.exe.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/korvane.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/korvane.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/korvane.rc)
  if(MSVC)
    # The manifest comes from the .rc; the linker's own would be a second one.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
