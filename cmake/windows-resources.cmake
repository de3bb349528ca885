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

# The programs' icons for Windows, made at build time from the same SVGs the
# Linux desktop shows (packaging/icons): rsvg-convert draws each size,
# icotool packs them (256 pixels as PNG, as Windows Vista and later read it).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(VESTREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
function(vestrel_windows_icon name)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/${name}.svg)
  set(ico ${VESTREL_ICON_DIR}/${name}.ico)
  set(pngs)
  set(commands)
  foreach(size 16 24 32 48 64 256)
    set(png ${VESTREL_ICON_DIR}/${name}-${size}.png)
    list(APPEND pngs ${png})
    list(APPEND commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
  endforeach()
  list(POP_BACK pngs large)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VESTREL_ICON_DIR}
    ${commands}
    COMMAND ${ICOTOOL} -c -o ${ico} ${pngs} -r ${large}
    DEPENDS ${svg} VERBATIM)
endfunction()
vestrel_windows_icon(clockcfg)
vestrel_windows_icon(timesync)
# The installer shows the configurator's icon (make-release.sh takes it from
# here).
add_custom_target(windows_icons ALL DEPENDS ${VESTREL_ICON_DIR}/clockcfg.ico ${VESTREL_ICON_DIR}/timesync.ico)

# vestrel_version_info(TARGET ICON DESCRIPTION): the program's icon and its
# version resource (what Explorer's properties, the firewall prompt, UAC and
# Task Manager show): company, the Chinese description, product and file
# version from the project's version, copyright. ICON names a .ico made by
# vestrel_windows_icon.
function(vestrel_version_info target icon description)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix .exe)
  endif()
  set(ico ${VESTREL_ICON_DIR}/${icon}.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  # windres reads UTF-8 with the code-page pragma; the strings end up UTF-16.
  file(CONFIGURE OUTPUT ${rc} @ONLY CONTENT [[
#pragma code_page(65001)
#include <winver.h>
LANGUAGE 4, 2
1 ICON "@ico@"
1 VERSIONINFO
FILEVERSION @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0
PRODUCTVERSION @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "CompanyName", "@VESTREL_COMPANY@"
      VALUE "FileDescription", "@description@"
      VALUE "FileVersion", "@PROJECT_VERSION@"
      VALUE "InternalName", "@output_name@"
      VALUE "LegalCopyright", "@VESTREL_COPYRIGHT@"
      VALUE "OriginalFilename", "@output_name@@suffix@"
      VALUE "ProductName", "VestrelNTP"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0804, 1200
  END
END
]])
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ico})
  add_dependencies(${target} windows_icons)
endfunction()
