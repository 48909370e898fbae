# The Windows programs' resources, compiled with the MinGW-w64 windres (binutils-mingw-w64,
# which comes with g++-mingw-w64): every program gets its version information (the release
# number from project(), a one-line description, the copyright line of LICENSE), and
# parle.exe its icon, parle.ico (drawn by make-icon). tools/CMakeLists.txt calls
# parle_windows_resources for each program it adds.
#
# windres is run here as a custom command rather than as CMake's RC language, whose rule
# would hand it the C++ compile options of every target (parle_warnings). Its preprocessor
# is the cross compiler itself, with the arguments windres gives its default one, rather
# than whichever x86_64-w64-mingw32-gcc the system's alternatives point to.

set(PARLE_WINDRES ${CMAKE_RC_COMPILER})
if(NOT PARLE_WINDRES)
  find_program(PARLE_WINDRES NAMES ${PARLE_MINGW_TRIPLET}-windres windres REQUIRED)
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PARLE_RC_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
if(NOT PARLE_RC_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# parle_windows_resources(<program>): links <program>'s resources into it.
function(parle_windows_resources name)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(PARLE_RC_NAME ${name})
  set(PARLE_RC_ICON)
  set(depends ${dir}/version.rc.in)
  if(name STREQUAL "parle")
    set(PARLE_RC_DESCRIPTION "parle: patch and read Wealdmoor disk images")
    set(PARLE_RC_ICON "1 ICON \"${dir}/parle.ico\"")
    list(APPEND depends ${dir}/parle.ico)
  elseif(name MATCHES "^parle(fix|dump)-(fdi|xdf)([23]?)$")
    # The image each one reads by default (tools/settings.h).
    if(CMAKE_MATCH_2 STREQUAL "fdi")
      set(image K7_Wealdmor.fdi)
    else()
      set(image k7-wealdmoor.xdf)
    endif()
    if(CMAKE_MATCH_1 STREQUAL "dump")
      set(PARLE_RC_DESCRIPTION "${name}: print the conversation files of ${image}")
    elseif(CMAKE_MATCH_3)
      set(PARLE_RC_DESCRIPTION "${name}: patch ${image} with revision ${CMAKE_MATCH_3}")
    else()
      set(PARLE_RC_DESCRIPTION "${name}: patch ${image} with revision 1")
    endif()
  else()
    message(FATAL_ERROR "parle_windows_resources: no description for ${name}")
  endif()

  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}-resources.obj)
  configure_file(${dir}/version.rc.in ${rc} @ONLY)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${PARLE_WINDRES} --preprocessor=${CMAKE_CXX_COMPILER} --preprocessor-arg=-E --preprocessor-arg=-xc
            --preprocessor-arg=-DRC_INVOKED --input-format=rc --output-format=coff --input=${rc} --output=${object}
    DEPENDS ${rc} ${depends}
    COMMENT "Compiling the resources of ${name}.exe"
    VERBATIM)
  target_sources(${name} PRIVATE ${object})
endfunction()
