# Runs PROGRAM on SCENARIO_A and SCENARIO_B (--summary --quiet) and checks
# that both end as expected and that each of FIELDS agrees to the metre
# (whole metres equal, or one apart across a rounding boundary).
foreach(which A B)
  execute_process(COMMAND ${PROGRAM} ${SCENARIO_${which}} --summary --quiet
    RESULT_VARIABLE status OUTPUT_VARIABLE out_${which} ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SCENARIO_${which}}: exit status ${status}\n${out_${which}}\n${err}")
  endif()
endforeach()
string(REPLACE "," ";" FIELDS "${FIELDS}")
foreach(field ${FIELDS})
  foreach(which A B)
    if(NOT out_${which} MATCHES "\n${field}=(-?)([0-9]+)")
      message(FATAL_ERROR "no ${field} in the summary of ${SCENARIO_${which}}:\n${out_${which}}")
    endif()
    set(metres_${which} "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  endforeach()
  math(EXPR apart "${metres_A} - ${metres_B}")
  if(apart GREATER 1 OR apart LESS -1)
    message(FATAL_ERROR "${field}: ${metres_A} m against ${metres_B} m")
  endif()
  message(STATUS "${field}: ${metres_A} m, ${metres_B} m")
endforeach()
