# The platform the build is for, chosen once: the operating system's folder in each layer, the bundle's
# architecture folder, the module's file and export table, and each layer's per-OS sources and
# libraries. The layers' CMakeLists read these variables and test nothing of the system themselves.
#
#   DRAVELIN_OS                  linux or windows: the <os>/ folder of host/, platform/ and tests/host/
#   DRAVELIN_PROCESSOR           x86, x86_64 or aarch64
#   DRAVELIN_BUNDLE_ARCH         the folder under Dravelin.vst3/Contents/ that holds the module
#   DRAVELIN_MODULE_SUFFIX       the module file's suffix
#   DRAVELIN_EXPORTS             the file that lets only the entry points out of the module
#   DRAVELIN_CORE_SOURCES        core/: the refill worker's wake
#   DRAVELIN_PLATFORM_SOURCES    platform/: bitmaps and text, and DRAVELIN_PLATFORM_LIBRARIES
#   DRAVELIN_HOST_SOURCES        host/: entry points, the editor's window, resources, and
#                                DRAVELIN_HOST_LIBRARIES, DRAVELIN_HOST_LINK_OPTIONS
#   DRAVELIN_IMAGE_SOURCES       the sources above that embed the editor's bitmaps
#   DRAVELIN_EDITOR_WINDOW_SOURCES  platform/: the editor's window in a host's window that every format's
#                                layer opens (empty where only the VST 3 layer has one, in host/<os>/), and
#                                DRAVELIN_EDITOR_WINDOW_LIBRARIES
#   DRAVELIN_SINGLE_FILE         where the module is copied as one file for older hosts (or empty)
#   DRAVELIN_TESTS_MODULE_ONLY   the build tests the module only, from outside through VST 3
#   DRAVELIN_TARGET_ROOT         how the built programs name the build machine's root ("" or "Z:")
#   DRAVELIN_LV2                 whether the system has LV2 hosts: the lv2/ layer is built
#   DRAVELIN_LV2_BINARY          the LV2 shared object's path inside Dravelin.lv2/, beside the other
#                                processors' (the manifest names this build's)
#   DRAVELIN_WIDE_FORMS          whether the kernels have their four-wide form (cmake/SimdForms.cmake)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" DRAVELIN_PROCESSOR)
if(DRAVELIN_PROCESSOR MATCHES "^(x86|i.86)$")
  set(DRAVELIN_PROCESSOR x86)
elseif(DRAVELIN_PROCESSOR MATCHES "^(amd64|x86_64)$")
  set(DRAVELIN_PROCESSOR x86_64)
elseif(DRAVELIN_PROCESSOR MATCHES "^(arm64|aarch64)$")
  set(DRAVELIN_PROCESSOR aarch64)
endif()

set(host ${PROJECT_SOURCE_DIR}/host)
set(platform ${PROJECT_SOURCE_DIR}/platform)
set(core ${PROJECT_SOURCE_DIR}/core)

if(WIN32)
  set(DRAVELIN_OS windows)
  set(arch_folders x86 x86-win x86_64 x86_64-win aarch64 arm64-win)
  set(DRAVELIN_MODULE_SUFFIX .vst3)
  # A DLL named Dravelin.vst3 with the three exports of the .def file, and the editor's bitmaps as PNG
  # resources of the module; text through GDI.
  set(DRAVELIN_EXPORTS ${host}/windows/exports.def)
  set(DRAVELIN_CORE_SOURCES ${core}/windows/Wake.cpp)
  set(DRAVELIN_PLATFORM_SOURCES ${platform}/windows/resources.cpp ${platform}/windows/text.cpp)
  set(DRAVELIN_PLATFORM_LIBRARIES gdi32)
  set(DRAVELIN_HOST_SOURCES ${host}/windows/entry.cpp ${host}/windows/window.cpp ${DRAVELIN_EXPORTS})
  set(DRAVELIN_IMAGE_SOURCES)
  if(EXISTS ${PROJECT_SOURCE_DIR}/resources/img/metal.png)
    list(APPEND DRAVELIN_HOST_SOURCES ${host}/windows/resources.rc)
    set(DRAVELIN_IMAGE_SOURCES ${host}/windows/resources.rc)
  endif()
  set(DRAVELIN_HOST_LIBRARIES user32 gdi32)
  set(DRAVELIN_EDITOR_WINDOW_SOURCES)
  # The stdcall GetPluginFactory is exported under its plain name.
  set(DRAVELIN_HOST_LINK_OPTIONS -Wl,--enable-stdcall-fixup -Wl,--kill-at -Wl,--no-undefined)
  set(DRAVELIN_SINGLE_FILE ${CMAKE_BINARY_DIR}/single-file/Dravelin.vst3)
  # Under wine; its runtime libraries and the test frameworks are built here from Debian's sources.
  set(DRAVELIN_TESTS_MODULE_ONLY ON)
  set(DRAVELIN_TARGET_ROOT Z:)
  set(DRAVELIN_LV2 OFF)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
else()
  set(DRAVELIN_OS linux)
  set(arch_folders x86 i386-linux x86_64 x86_64-linux aarch64 aarch64-linux)
  set(DRAVELIN_MODULE_SUFFIX .so)
  # The PNG files assembled into the object, and fontconfig + FreeType text; the editor's window is an
  # X11 child of the host's window.
  set(DRAVELIN_EXPORTS ${host}/linux/exports.map)
  set(DRAVELIN_CORE_SOURCES ${core}/posix/Wake.cpp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET GLOBAL fontconfig freetype2)
  set(DRAVELIN_PLATFORM_SOURCES ${platform}/linux/resources.cpp ${platform}/linux/text.cpp)
  set(DRAVELIN_PLATFORM_LIBRARIES PkgConfig::FONTS)
  set(DRAVELIN_HOST_SOURCES ${host}/linux/entry.cpp ${host}/linux/window.cpp)
  set(DRAVELIN_IMAGE_SOURCES ${platform}/linux/resources.cpp)
  find_package(X11 REQUIRED)
  set(DRAVELIN_EDITOR_WINDOW_SOURCES ${platform}/linux/X11Editor.cpp)
  set(DRAVELIN_EDITOR_WINDOW_LIBRARIES X11::X11)
  set(DRAVELIN_HOST_LIBRARIES dravelin_editor_window)
  set(DRAVELIN_HOST_LINK_OPTIONS -Wl,--version-script=${DRAVELIN_EXPORTS} -Wl,--no-undefined)
  set(DRAVELIN_SINGLE_FILE)
  set(DRAVELIN_TESTS_MODULE_ONLY OFF)
  set(DRAVELIN_TARGET_ROOT)
  set(DRAVELIN_LV2 ON)
endif()

list(FIND arch_folders "${DRAVELIN_PROCESSOR}" at)
if(at LESS 0)
  message(FATAL_ERROR "no VST 3 architecture folder known for ${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}")
endif()
math(EXPR at "${at} + 1")
list(GET arch_folders ${at} DRAVELIN_BUNDLE_ARCH)
set(DRAVELIN_LV2_BINARY ${DRAVELIN_BUNDLE_ARCH}/Dravelin.so)
unset(host)
unset(platform)
unset(core)

# Sets <var> to what runs <target>, a program of this build, on the build machine with the arguments
# that follow: the program itself, or a script of its name in the build's run/ folder that starts it under
# the cross build's emulator (CMAKE_CROSSCOMPILING_EMULATOR; there is no binfmt_misc to do so here). For
# tests that start the build's programs themselves; the runners of several programs lie side by side, as
# the programs do.
function(dravelin_runner var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(script ${CMAKE_BINARY_DIR}/run/$<TARGET_FILE_NAME:${target}>)
  set(${var} ${script} PARENT_SCOPE)
  get_property(made GLOBAL PROPERTY dravelin_runners)
  if(${target} IN_LIST made)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY dravelin_runners ${target})
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# Every start of <target> by the build and ctest (the listing of its tests included) on a private X
# display of scripts/with-display.sh, under the cross build's emulator, if any.
function(dravelin_run_on_display target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/with-display.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
endfunction()

# The kernels' vector forms: two doubles at a time everywhere (SSE2, NEON on aarch64), and four at a time
# in AVX2, chosen at load, on x86-64 but not on Windows, where GCC cannot align the stack for AVX values.
if(DRAVELIN_PROCESSOR STREQUAL x86_64 AND DRAVELIN_OS STREQUAL linux)
  set(DRAVELIN_WIDE_FORMS ON)
else()
  set(DRAVELIN_WIDE_FORMS OFF)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/SimdForms.cmake)
