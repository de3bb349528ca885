# cmake -DFOLDERS="a;b" [-DEXPECT_FINDINGS=n] -P scan-console-writes.cmake
#
# Lists every write to the standard streams in the .cpp and .h files of
# FOLDERS (not their subfolders) that does not go through desktop/console's
# standard streams: stdout, stderr, std::cout, std::cerr, std::clog, printf,
# puts, putchar, vprintf and the like (fprintf(stdout|stderr), fputs, fwrite
# and QTextStream(stdout) all name a stream). Comments are left out. Fails
# when there is any; with EXPECT_FINDINGS, passes only when exactly that many
# are found (the scan's own check).
cmake_minimum_required(VERSION 3.21)

# The console layer's platform parts: the only files that hold the streams.
set(allowed standardstreams_posix.cpp standardstreams_windows.cpp)
set(patterns
  "(^|[^A-Za-z0-9_])(stdout|stderr)([^A-Za-z0-9_]|$)"
  "std::(cout|cerr|clog|wcout|wcerr|wclog)([^A-Za-z0-9_]|$)"
  "(^|[^A-Za-z0-9_.>:])(std::|::)?(printf|vprintf|puts|putchar|wprintf|_putws|_cputs|_cprintf)[ \t]*\\("
  "(^|[^A-Za-z0-9_])(std::|::)?(_write|write)[ \t]*\\([ \t]*(1|2|STDOUT_FILENO|STDERR_FILENO)[ \t]*,")

set(count 0)
foreach(folder IN LISTS FOLDERS)
  file(GLOB files LIST_DIRECTORIES false "${folder}/*.cpp" "${folder}/*.h")
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    if(name IN_LIST allowed)
      continue()
    endif()
    # One list item per line: the characters that a CMake list treats
    # specially (";", "[", "]", "\\") are stood in for first.
    file(READ ${file} text)
    string(REPLACE "\\" "<bs>" text "${text}")
    string(REPLACE ";" "<sc>" text "${text}")
    string(REPLACE "[" "<lb>" text "${text}")
    string(REPLACE "]" "<rb>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    set(in_block OFF)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      # Block comments, then line comments, are not code.
      set(code "${line}")
      if(in_block)
        string(FIND "${code}" "*/" end)
        if(end LESS 0)
          continue()
        endif()
        math(EXPR end "${end} + 2")
        string(SUBSTRING "${code}" ${end} -1 code)
        set(in_block OFF)
      endif()
      string(REGEX REPLACE "/\\*.*\\*/" "" code "${code}")
      string(FIND "${code}" "/*" start)
      if(start GREATER_EQUAL 0)
        string(SUBSTRING "${code}" 0 ${start} code)
        set(in_block ON)
      endif()
      string(REGEX REPLACE "//.*$" "" code "${code}")
      foreach(pattern IN LISTS patterns)
        if(code MATCHES "${pattern}")
          string(STRIP "${line}" shown)
          foreach(pair "<sc>|;" "<lb>|[" "<rb>|]" "<bs>|\\")
            string(REPLACE "|" ";" pair "${pair}")
            list(GET pair 0 stand_in)
            list(GET pair 1 character)
            string(REPLACE "${stand_in}" "${character}" shown "${shown}")
          endforeach()
          message("${file}:${number}: ${shown}")
          math(EXPR count "${count} + 1")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(DEFINED EXPECT_FINDINGS)
  if(NOT count EQUAL EXPECT_FINDINGS)
    message(FATAL_ERROR "found ${count} writes to the standard streams, expected ${EXPECT_FINDINGS}")
  endif()
  message("found the ${count} writes expected")
elseif(count GREATER 0)
  message(FATAL_ERROR "${count} writes to the standard streams outside desktop/console's standardstreams "
                      "(use desktop::WriteText(desktop::StandardOutput(), ...) or StandardOutputDevice())")
endif()
