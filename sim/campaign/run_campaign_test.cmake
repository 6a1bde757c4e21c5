# Campaign runs of dovrane-sim as CTest checks.
#  MODE floors:  PROGRAM flies CAMPAIGN into OUT with FLOORS; exit 0 and a report page wanted.
#  MODE shards:  the single run, then three shards through GNU parallel, merged:
#                the merged results.csv must equal the single run's byte for byte.
#  MODE refused: PROGRAM with ARGS (a ;-list) must exit 2 with stderr matching
#                EXPECT_STDERR and write no results.csv into OUT.
file(REMOVE_RECURSE ${OUT})
if(MODE STREQUAL "floors")
  execute_process(COMMAND ${PROGRAM} --campaign ${CAMPAIGN} --out ${OUT} --jobs 4 --floors ${FLOORS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "exit status ${status}: a floor of ${FLOORS} does not hold\n${err}")
  endif()
  if(NOT EXISTS ${OUT}/report.html OR NOT EXISTS ${OUT}/report-footprint.png)
    message(FATAL_ERROR "no report page in ${OUT}\n${err}")
  endif()
elseif(MODE STREQUAL "shards")
  execute_process(COMMAND ${PROGRAM} --campaign ${CAMPAIGN} --out ${OUT}/single --jobs 3 --quiet --no-report
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT EXISTS ${OUT}/single/results.csv)
    message(FATAL_ERROR "the single run wrote no results (exit ${status})\n${err}")
  endif()
  find_program(PARALLEL parallel REQUIRED)
  # Each shard as GNU parallel would start it on another machine.
  execute_process(COMMAND ${PARALLEL} --will-cite -j 3 ${PROGRAM} --campaign ${CAMPAIGN} --out ${OUT}/shard{}
      --shard {}/3 --jobs 1 --quiet --no-report ::: 1 2 3
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  execute_process(COMMAND ${PROGRAM} --merge ${OUT}/shard1 ${OUT}/shard2 ${OUT}/shard3 --out ${OUT}/merged --quiet
      --no-report
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT EXISTS ${OUT}/merged/results.csv)
    message(FATAL_ERROR "the merge wrote no results (exit ${status})\n${err}")
  endif()
  file(READ ${OUT}/single/results.csv single)
  file(READ ${OUT}/merged/results.csv merged)
  if(NOT single STREQUAL merged)
    message(FATAL_ERROR "the merged shards differ from the single run:\n--- single\n${single}\n--- merged\n${merged}")
  endif()
  string(REGEX MATCHALL "\n" lines "${single}")
  list(LENGTH lines count)
  message("merged results.csv equals the single run's: ${count} lines")
elseif(MODE STREQUAL "refused")
  execute_process(COMMAND ${PROGRAM} ${ARGS} --out ${OUT}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "exit status ${status}, expected 2\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "${EXPECT_STDERR}")
    message(FATAL_ERROR "stderr does not match '${EXPECT_STDERR}':\n${err}")
  endif()
  if(EXISTS ${OUT}/results.csv)
    message(FATAL_ERROR "a refused campaign was flown")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
