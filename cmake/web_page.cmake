# The one-file page (parle.html) as a release artefact beside the programs: the Debian
# package installs it with the documentation, the Windows zip beside parle.exe. It is
# built by a sub-build of the project with the WebAssembly toolchain (the `web` preset's
# settings) in <build>/web-page, where that toolchain and node are installed; elsewhere
# the programs are built without it, and configure says so in one line.
include(ExternalProject)

find_program(PARLE_WASM_CLANG clang++-14)
find_program(PARLE_NODE node)
find_path(PARLE_WASM_LIBCXX c++/v1/vector PATHS /usr/include/wasm32-wasi NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PARLE_WASM_CLANG OR NOT PARLE_NODE OR NOT PARLE_WASM_LIBCXX)
  message(STATUS "One-file page: not built (it needs clang-14, wasi-libc, libc++-14-dev-wasm32 and node)")
  return()
endif()

set(PARLE_WEB_PAGE ${PROJECT_BINARY_DIR}/web-page/parle.html)
ExternalProject_Add(parle_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/web-page
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DPARLE_BUILD_TESTS=OFF -DPARLE_WERROR=${PARLE_WERROR}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${PARLE_WEB_PAGE}
  INSTALL_COMMAND "")
if(WIN32)
  install(FILES ${PARLE_WEB_PAGE} DESTINATION .)
else()
  install(FILES ${PARLE_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
message(STATUS "One-file page: ${PARLE_WEB_PAGE}")
