# Libraries of a Windows cross build, all static so that the module stays one file:
# zlib from Debian's libz-mingw-w64-dev, libpng built once into the build tree from Debian's own source
# package, GoogleTest from Debian's googletest sources, Boost's headers from the build machine.

# zlib: the static archive, never the import library of zlib1.dll.
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_path(ZLIB_INCLUDE_DIR zlib.h REQUIRED)
find_package(ZLIB REQUIRED)

# libpng: fetched with apt-get source into DRAVELIN_SOURCE_CACHE (shared by the Windows builds),
# configured with this build's toolchain and installed into this build tree on the first configure.
set(DRAVELIN_SOURCE_CACHE ${CMAKE_BINARY_DIR}/sources CACHE PATH "Where Debian source packages are unpacked")
set(png_prefix ${CMAKE_BINARY_DIR}/deps/libpng)
if(NOT EXISTS ${png_prefix}/lib/libpng16.a)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-source-package.sh libpng1.6 ${DRAVELIN_SOURCE_CACHE}/libpng1.6
    OUTPUT_VARIABLE png_source OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not fetch Debian's libpng1.6 source package")
  endif()
  message(STATUS "Building libpng from ${png_source}")
  set(png_build ${CMAKE_BINARY_DIR}/deps/libpng-build)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${png_source} -B ${png_build}
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${png_prefix}
            -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
            -DZLIB_LIBRARY=${ZLIB_LIBRARY} -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIR}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${png_build} --target install -j 6
                    OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "building libpng failed (see ${png_build})")
  endif()
endif()
set(PNG_LIBRARY ${png_prefix}/lib/libpng16.a CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR ${png_prefix}/include CACHE PATH "" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${png_prefix})
find_package(PNG REQUIRED)

# Boost is used for headers only; they are the same for every target. A folder holding just boost/ keeps
# the build machine's other headers out of the cross compiler's search path.
set(boost_only ${CMAKE_BINARY_DIR}/deps/boost-headers)
if(NOT EXISTS ${boost_only}/boost)
  file(MAKE_DIRECTORY ${boost_only})
  file(CREATE_LINK /usr/include/boost ${boost_only}/boost SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR ${boost_only} CACHE PATH "" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${boost_only})
set(Boost_NO_SYSTEM_PATHS ON)

# GoogleTest, compiled from Debian's sources with this toolchain (targets GTest::gtest and gtest_main).
set(DRAVELIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Debian's googletest sources")
if(DRAVELIN_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DRAVELIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
