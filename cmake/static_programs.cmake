# How the programs are linked statically (PARLE_STATIC_PROGRAMS), as far as the toolchain can.
#
# A position-independent static program (-static-pie) keeps address-space randomisation,
# but needs a C library that relocates such a program itself (glibc since 2.27, musl) and
# objects compiled position-independent; macOS links no static program at all, and some
# BSD toolchains only the fixed-address kind. Each way is tried on a small C++ program,
# the C++ library included, and the first one that links is taken:
#   -static-pie, then -static, then none (PARLE_STATIC_PROGRAMS is then off for the rest
#   of the configuration: the programs use the system's shared libraries, and link the
#   C++ and GCC run-time libraries in where the compiler can, as the sanitizer builds do).
# PARLE_STATIC_LINK_OPTIONS holds the options taken; empty where nothing is static.
# Windows is left alone, as its toolchain file links everything in by itself, and so is
# the browser module, which has no programs.
include(CheckCXXSourceCompiles)

set(PARLE_STATIC_LINK_OPTIONS "")

# parle_try_static_link(<option> <result variable>)
function(parle_try_static_link option result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${option})
  set(CMAKE_REQUIRED_QUIET ON)
  # A driver that does not know the option may merely warn of it, and link a dynamic
  # program anyway: a warning counts as a refusal.
  check_cxx_source_compiles(
    "#include <string>
int main(int argc, char**) { return static_cast<int>(std::string(static_cast<unsigned>(argc), 'x').size()); }"
    ${result}
    FAIL_REGEX "[Uu]nused" "[Uu]nrecogni[sz]ed" "[Uu]nknown" "not supported" "[Ii]gnor")
endfunction()

if(PARLE_STATIC_PROGRAMS AND NOT WIN32 AND NOT PARLE_WASM)
  parle_try_static_link(-static-pie PARLE_LINKS_STATIC_PIE)
  if(PARLE_LINKS_STATIC_PIE)
    set(PARLE_STATIC_LINK_OPTIONS -static-pie)
  else()
    parle_try_static_link(-static PARLE_LINKS_STATIC)
    if(PARLE_LINKS_STATIC)
      set(PARLE_STATIC_LINK_OPTIONS -static)
    else()
      # A normal variable: it hides the cache entry for this configuration only, so a
      # later toolchain that can is not kept from it.
      set(PARLE_STATIC_PROGRAMS OFF)
    endif()
  endif()
  if(PARLE_STATIC_PROGRAMS)
    message(STATUS "Static programs: ${PARLE_STATIC_LINK_OPTIONS}")
  else()
    message(STATUS "Static programs: this toolchain links none; the programs use the system's shared libraries")
  endif()
endif()
