# Every shell script of the tree is read by bash without running it
# (bash -n): a script broken by an edit or a merge fails here, not at the
# moment a release or CI needs it.
function(vestrel_add_scripts_parse_test)
  find_program(BASH_PROGRAM bash REQUIRED)
  file(GLOB_RECURSE scripts RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/*.sh ${PROJECT_SOURCE_DIR}/packaging/*.sh
    ${PROJECT_SOURCE_DIR}/bench/*.sh)
  list(APPEND scripts .ci/run)
  foreach(script IN LISTS scripts)
    add_test(NAME scripts.parse.${script}
      COMMAND ${BASH_PROGRAM} -n ${PROJECT_SOURCE_DIR}/${script})
    set_tests_properties(scripts.parse.${script} PROPERTIES LABELS scripts)
  endforeach()
endfunction()
