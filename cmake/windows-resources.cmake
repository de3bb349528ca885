# Windows executables carry an application manifest (resource RT_MANIFEST,
# id 1): the execution level it asks for and per-monitor DPI awareness.
enable_language(RC)

function(vestrel_add_manifest target manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()
