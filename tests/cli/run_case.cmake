# Runs talvern-cli once and compares its standard output and exit status
# with the expected ones:
#   cmake -DPROGRAM=... -DARGS="a|b|c" [-DINPUT=file] -DEXPECTED=file -DSTATUS=n -P run_case.cmake
# Arguments are separated by "|" so that they survive CMake's list handling.
string(REPLACE "|" ";" args "${ARGS}")
if(INPUT)
    execute_process(COMMAND "${PROGRAM}" ${args} INPUT_FILE "${INPUT}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
else()
    execute_process(COMMAND "${PROGRAM}" ${args}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
    get_filename_component(name "${EXPECTED}" NAME)
    set(actual "${CMAKE_CURRENT_BINARY_DIR}/actual-${name}")
    file(WRITE "${actual}" "${out}")
    message(FATAL_ERROR "talvern-cli ${args}: output differs from ${EXPECTED}; it is in ${actual}\n"
        "standard error: ${err}")
endif()
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "talvern-cli ${args}: exit status ${status}, expected ${STATUS}\nstandard error: ${err}")
endif()
