# Fails when a static library holds, or calls, code that sets the clock:
# `nm` lists every symbol a library defines or needs, and none of the names
# below may appear. Run by ctest with -DNM=<nm> -DLIBRARIES=<a,b,...>.
set(forbidden
  clock_settime clock_adjtime settimeofday adjtimex ntp_adjtime stime
  SetSystemTime SetLocalTime SetSystemTimeAdjustment
  DirectClockSetter SystemClockSetter TimedatedClockSetter)
list(JOIN forbidden "|" pattern)
string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
set(found "")
foreach(library IN LISTS LIBRARIES)
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "${library} is not built")
  endif()
  execute_process(COMMAND "${NM}" -C "${library}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR symbols STREQUAL "")
    message(FATAL_ERROR "${NM} -C ${library} failed (${status}): ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${pattern})[^\n]*" hits "${symbols}")
  foreach(hit IN LISTS hits)
    get_filename_component(name "${library}" NAME)
    string(APPEND found "\n  ${name}: ${hit}")
  endforeach()
endforeach()
list(LENGTH LIBRARIES count)
if(NOT found STREQUAL "")
  message(FATAL_ERROR "clock-setting code in the watch's libraries:${found}")
endif()
message(STATUS "${count} libraries, no clock-setting symbol: ${LIBRARIES}")
