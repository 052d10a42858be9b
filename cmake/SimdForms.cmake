# The wide forms of the kernels: files that instantiate them for AVX2, run where the processor has it
# (core/WideForms.h probes once, at load). cmake/Platform.cmake chooses whether the build has them;
# elsewhere the pairs form (SSE2, NEON on aarch64) is the only one.
#
#   DRAVELIN_WIDE_FORMS                     whether this build has them (SONEL_WIDE_FORMS is then defined);
#                                           set by cmake/Platform.cmake
#   sonel_add_wide_sources(TARGET FILE...)  adds the files of TARGET's wide forms: built with the wide
#                                           flags where the build has them, as one more pairs form
#                                           (never chosen) where it does not
#
# A wide file holds only the wide entry points of kernels written once in headers, with every step
# inlined into them, so that no function shared with the rest of the program is built with AVX2.

if(DRAVELIN_WIDE_FORMS)
  add_compile_definitions(SONEL_WIDE_FORMS=1)
endif()

function(sonel_add_wide_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  if(DRAVELIN_WIDE_FORMS)
    # Optimised in every build type: a debug build would keep the steps out of line, as functions the
    # linker may share with the pairs form.
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-mavx2;-O3")
  endif()
endfunction()
