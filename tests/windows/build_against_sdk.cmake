# Configures and builds the module against the SDK headers in SDK_DIR (the
# DOVRANE_HOST_SDK way), then checks that DLL's tables: our declarations
# and the SDK's must ask orbiter.exe for the same names.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -DDOVRANE_HOST_SDK=${SDK_DIR}
    -DDOVRANE_BUILD_TESTS=OFF -DDOVRANE_BUILD_BENCH=OFF
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure against ${SDK_DIR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the module does not build against the SDK headers in ${SDK_DIR}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECKER} ${OBJDUMP} ${BUILD_DIR}/Modules/Plugin/Dovrane.dll ${TABLES} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "built against the SDK headers, the DLL's tables differ from the host's list")
endif()
