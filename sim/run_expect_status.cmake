# Runs PROGRAM on SCENARIO and checks its exit status (EXPECT_STATUS), that
# stderr matches EXPECT_STDERR (and stdout EXPECT_STDOUT, when given) and that
# nothing was flown (no summary on stdout).
execute_process(COMMAND ${PROGRAM} ${SCENARIO} --summary
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL EXPECT_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT err MATCHES "${EXPECT_STDERR}")
  message(FATAL_ERROR "stderr does not match '${EXPECT_STDERR}':\n${err}")
endif()
if(DEFINED EXPECT_STDOUT AND NOT out MATCHES "${EXPECT_STDOUT}")
  message(FATAL_ERROR "stdout does not match '${EXPECT_STDOUT}':\n${out}")
endif()
if(out MATCHES "result=")
  message(FATAL_ERROR "a refused scenario was flown:\n${out}")
endif()
