# Writes the scripter's reference from the registered script interface:
#   cmake -DREDOZIZ=<redoziz> -DOUTPUT=<file> [-DCOMMITTED=<file>] -P ScriptReference.cmake
# With COMMITTED the run is a check: it fails when OUTPUT differs from the
# committed copy and prints the command that refreshes it.
if(NOT REDOZIZ OR NOT OUTPUT)
  message(FATAL_ERROR "ScriptReference.cmake needs REDOZIZ and OUTPUT")
endif()
execute_process(COMMAND ${REDOZIZ} --quiet --script-reference
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${REDOZIZ} --script-reference failed (${status})")
endif()
if(COMMITTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUTPUT} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} is not current (the build generates ${OUTPUT}).\n"
      "Refresh it with: cmake --build build --target script-api-doc")
  endif()
  message(STATUS "${COMMITTED} is current")
endif()
