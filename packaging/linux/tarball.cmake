# The Linux release tarball, for people who run the programs without building them:
# <build>/parle-<version>-linux-<processor>.tar.gz, made by the linux-release target (the
# linux-release preset builds it). One folder of the same name inside:
#
#   README.txt                 how to run the programs from the folder or from PATH
#   LICENSE
#   parle, parlefix-*, parledump-*   the nine programs, stripped, as static as the toolchain
#                              links them (cmake/static_programs.cmake)
#   man/man1/*.1               the manual pages as the build fills them, uncompressed, with a
#                              link for each program whose page has another name
#   bash-completion/parle      parle's bash completion
#   parle.html                 the one-file page, where this build makes it (cmake/web_page.cmake)
#
# The pages stay uncompressed: the tarball is compressed as a whole, so compressing them once
# more would save nothing, and a plain page is read by every man (`man -l`), by mandoc and
# groff, and by any pager or editor. They lie in man/man1 because man-db looks for pages in
# man/ beside each folder on PATH: with the folder on PATH, `man parle` finds them.
#
# The archive is written by GNU tar, not by CPack: CPack's archives list the files in the
# order the file system returns them, which differs from one machine to another. Here every
# member is in name order, owned by root, with the same modes (rwxr-xr-x or rw-r--r--) and
# one time stamp, SOURCE_DATE_EPOCH where that is set and otherwise midnight UTC of the
# release's day in CHANGELOG.md; gzip stores no name and no time. The same programs and
# files give the same bytes.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(PARLE_TAR tar)
if(NOT PARLE_TAR)
  message(STATUS "Linux release tarball: not available (it needs GNU tar)")
  return()
endif()

set(PARLE_RELEASE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(PARLE_RELEASE_TARBALL ${PROJECT_BINARY_DIR}/${PARLE_RELEASE_NAME}.tar.gz)

# Every program parle_add_program made (tools/CMakeLists.txt).
get_property(parle_release_programs GLOBAL PROPERTY PARLE_PROGRAMS)
# The pages configured with the release number, and the links for the fixed programs
# (man/CMakeLists.txt).
get_directory_property(parle_release_pages DIRECTORY ${PROJECT_SOURCE_DIR}/man DEFINITION parle_man_pages)
get_directory_property(parle_release_links DIRECTORY ${PROJECT_SOURCE_DIR}/man DEFINITION parle_man_links)

if(TARGET parle_web_page)
  set(parle_release_web_page ${PARLE_WEB_PAGE})
  set(PARLE_RELEASE_WEB_PAGE_TEXT
      "parle.html is the same tool as a web page: open it in any browser and drop an image
onto it. It works offline, and the image never leaves your computer.

")
else()
  set(parle_release_web_page)
  set(PARLE_RELEASE_WEB_PAGE_TEXT)
endif()

if(PARLE_STATIC_PROGRAMS)
  set(PARLE_RELEASE_LINKING_TEXT
      "The programs are statically linked: they need no library, and run on any
${CMAKE_SYSTEM_PROCESSOR} Linux system as they are.")
else()
  set(PARLE_RELEASE_LINKING_TEXT
      "The programs use the system's shared C library: they run on a Linux system as
new as the one they were built on.")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-Linux.txt ${PROJECT_BINARY_DIR}/linux-release/README.txt @ONLY)

# What the packing script takes, file names resolved for this build.
set(parle_release_program_files)
foreach(program IN LISTS parle_release_programs)
  list(APPEND parle_release_program_files "$<TARGET_FILE:${program}>")
endforeach()
file(
  GENERATE
  OUTPUT ${PROJECT_BINARY_DIR}/linux-release/files.cmake
  CONTENT
    "set(NAME \"${PARLE_RELEASE_NAME}\")
set(VERSION \"${PROJECT_VERSION}\")
set(OUTPUT \"${PARLE_RELEASE_TARBALL}\")
set(STAGE \"${PROJECT_BINARY_DIR}/linux-release/stage\")
set(PROGRAMS \"${parle_release_program_files}\")
set(PAGES \"${parle_release_pages}\")
set(LINKS \"${parle_release_links}\")
set(COMPLETION \"${PROJECT_SOURCE_DIR}/cli/parle-completion.bash\")
set(WEB_PAGE \"${parle_release_web_page}\")
set(LICENSE \"${PROJECT_SOURCE_DIR}/LICENSE\")
set(README \"${PROJECT_BINARY_DIR}/linux-release/README.txt\")
set(CHANGELOG \"${PROJECT_SOURCE_DIR}/CHANGELOG.md\")
set(STRIP \"${CMAKE_STRIP}\")
set(OBJCOPY \"${CMAKE_OBJCOPY}\")
set(TAR \"${PARLE_TAR}\")
set(GZIP \"${GZIP}\")
")

set(parle_release_web_deps)
if(TARGET parle_web_page)
  set(parle_release_web_deps parle_web_page ${PARLE_WEB_PAGE})
endif()
add_custom_command(
  OUTPUT ${PARLE_RELEASE_TARBALL}
  COMMAND ${CMAKE_COMMAND} -D FILES=${PROJECT_BINARY_DIR}/linux-release/files.cmake -P
          ${CMAKE_CURRENT_LIST_DIR}/pack_tarball.cmake
  DEPENDS ${parle_release_programs} ${parle_release_pages} ${parle_release_web_deps}
          ${PROJECT_SOURCE_DIR}/cli/parle-completion.bash ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/linux-release/README.txt
          ${PROJECT_BINARY_DIR}/linux-release/files.cmake ${CMAKE_CURRENT_LIST_DIR}/pack_tarball.cmake
  COMMENT "Packing ${PARLE_RELEASE_NAME}.tar.gz"
  VERBATIM)
add_custom_target(linux-release DEPENDS ${PARLE_RELEASE_TARBALL})

if(TARGET parle_web_page)
  message(STATUS "Linux release tarball: ${PARLE_RELEASE_NAME}.tar.gz, parle.html included (target linux-release)")
else()
  message(STATUS "Linux release tarball: ${PARLE_RELEASE_NAME}.tar.gz, without parle.html, whose "
                 "WebAssembly toolchain is not installed (target linux-release)")
endif()
