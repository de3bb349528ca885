# Windows executables carry an application manifest (resource RT_MANIFEST,
# id 1): the execution level it asks for and per-monitor DPI awareness.
enable_language(RC)

function(vestrel_add_manifest target manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()

# The console twin of a windowed program (`target`, made from the same
# sources and libraries as `program`): program.com beside program.exe, a
# console program that runs as its invoker (packaging/windows/console.manifest).
function(vestrel_console_twin target program)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program} SUFFIX .com)
  vestrel_add_manifest(${target} ${PROJECT_SOURCE_DIR}/packaging/windows/console.manifest)
endfunction()
