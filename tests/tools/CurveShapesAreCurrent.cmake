# Redraws the README's curve-shape pictures and compares them with the committed ones.
# -DTOOL=dravelin-curve-shapes -DCOMMITTED=docs/img -DSCRATCH=folder
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${TOOL} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${status}")
endif()
foreach(picture curve-softness.png curve-color.png curve-quality.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${picture} ${COMMITTED}/${picture}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${COMMITTED}/${picture} is not what ${TOOL} draws now: copy ${SCRATCH}/${picture} over it")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
