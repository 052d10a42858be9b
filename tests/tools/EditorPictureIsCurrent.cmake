# Draws the README's picture of the editor again and compares it with the committed one.
# -DSCRIPT=tools/editor-picture.sh -DBUILD=build/<preset> -DRENDER=<what runs dravelin-render>
# -DCOMMITTED=docs/img/editor.png -DSCRATCH=file
file(REMOVE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DRAVELIN_RENDER=${RENDER} ${SCRIPT} ${BUILD} ${SCRATCH}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${COMMITTED} is not what the editor draws now: run ${SCRIPT} ${BUILD} ${COMMITTED}")
endif()
file(REMOVE ${SCRATCH})
