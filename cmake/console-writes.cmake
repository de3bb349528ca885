# The console twins (clockcfg.com, timesync.com) write to a Windows console
# only through desktop/console's standard streams, which give it UTF-16: a
# write to stdout or stderr anywhere else reaches the console in its code
# page, and Chinese comes out garbled. The test `console_writes` scans every
# folder whose library the two programs link (the twins are built from the
# same main.cpp and libraries; one library per folder, so a folder's files are
# both platforms' sources of it) and fails on any other write to the
# standard streams. `console_writes_stand_in` runs the scan over
# desktop/console/tests/writes_stand_in, whose file writes in each way the scan
# knows, and passes only when every one of them is found.

# The source folders of `target` and of every library of this project it
# links, directly or not, in `out_var`.
function(vestrel_linked_folders target out_var)
  set(seen "")
  set(folders "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(folder ${current} SOURCE_DIR)
    list(APPEND folders ${folder})
    get_target_property(libraries ${current} LINK_LIBRARIES)
    if(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${out_var} ${folders} PARENT_SCOPE)
endfunction()

# Called once every target exists (deferred to the end of the top folder).
function(vestrel_add_console_writes_test)
  set(folders "")
  foreach(program clockcfg timesync)
    if(TARGET ${program})
      vestrel_linked_folders(${program} linked)
      list(APPEND folders ${linked})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  set(scan ${PROJECT_SOURCE_DIR}/cmake/scan-console-writes.cmake)
  add_test(NAME desktop.console_writes
    COMMAND ${CMAKE_COMMAND} "-DFOLDERS=${folders}" -P ${scan})
  add_test(NAME desktop.console_writes_stand_in
    COMMAND ${CMAKE_COMMAND}
      -DFOLDERS=${PROJECT_SOURCE_DIR}/desktop/console/tests/writes_stand_in
      -DEXPECT_FINDINGS=9 -P ${scan})
  set_tests_properties(desktop.console_writes desktop.console_writes_stand_in
    PROPERTIES LABELS desktop)
endfunction()
