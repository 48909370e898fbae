# cmake -D FILES=<build>/linux-release/files.cmake -P pack_tarball.cmake
#
# Packs the Linux release tarball that tarball.cmake describes: lays out the folder
# anew in STAGE (nothing left from an earlier run), then writes the archive beside its final
# name and renames it into place, so that a failed run leaves no half-written tarball.
include(${FILES})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: ${status}")
  endif()
endfunction()

# The time stamp of every member: SOURCE_DATE_EPOCH, the convention of reproducible builds,
# or else the release's day as CHANGELOG.md gives it ("## [1.1.0] - 2026-12-11").
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(mtime "@$ENV{SOURCE_DATE_EPOCH}")
else()
  file(STRINGS ${CHANGELOG} release_line REGEX "^## \\[${VERSION}\\] - [0-9]+-[0-9]+-[0-9]+$" LIMIT_COUNT 1)
  if(NOT release_line MATCHES "([0-9]+-[0-9]+-[0-9]+)$")
    message(FATAL_ERROR "${CHANGELOG} has no release ${VERSION} (a line \"## [${VERSION}] - YYYY-MM-DD\")")
  endif()
  set(mtime "${CMAKE_MATCH_1} 00:00:00 UTC")
endif()

set(top ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${top}/man/man1 ${top}/bash-completion)

# The programs, stripped as the Debian package strips them (packaging/CMakeLists.txt): no
# symbols, and none of the compiler's notes.
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  file(COPY_FILE ${program} ${top}/${name})
  if(STRIP)
    run(${STRIP} ${top}/${name})
  endif()
  if(OBJCOPY)
    run(${OBJCOPY} --remove-section=.comment --remove-section=.note ${top}/${name})
  endif()
  file(CHMOD ${top}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                         WORLD_EXECUTE)
endforeach()

foreach(page IN LISTS PAGES)
  get_filename_component(name ${page} NAME)
  file(COPY_FILE ${page} ${top}/man/man1/${name})
endforeach()
# <link>=<page>: a program whose page has another name.
foreach(entry IN LISTS LINKS)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 link)
  list(GET entry 1 page)
  file(CREATE_LINK ${page} ${top}/man/man1/${link} SYMBOLIC)
endforeach()

file(COPY_FILE ${COMPLETION} ${top}/bash-completion/parle)
file(COPY_FILE ${LICENSE} ${top}/LICENSE)
file(COPY_FILE ${README} ${top}/README.txt)
if(WEB_PAGE)
  file(COPY_FILE ${WEB_PAGE} ${top}/parle.html)
endif()

# Name order, root's, modes rwxr-xr-x for the programs and folders and rw-r--r-- for the rest,
# whatever the umask of the build; one time stamp.
set(partial ${OUTPUT}.partial)
execute_process(
  COMMAND ${TAR} --create --file=- --directory=${STAGE} --sort=name --format=gnu --owner=0 --group=0
          --numeric-owner --mode=a+rX,u+w,go-w --mtime=${mtime} ${NAME}
  COMMAND ${GZIP} -9n
  OUTPUT_FILE ${partial}
  RESULTS_VARIABLE statuses)
if(NOT statuses MATCHES "^0;0$")
  file(REMOVE ${partial})
  message(FATAL_ERROR "tar or gzip failed (${statuses}) writing ${OUTPUT}")
endif()
file(RENAME ${partial} ${OUTPUT})
