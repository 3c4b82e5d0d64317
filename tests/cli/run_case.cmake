# Runs talvern-cli once and compares its standard output, byte for byte, and
# its exit status with the expected ones:
#   cmake -DPROGRAM=... -DARGS="a|b|c" [-DINPUT=file] -DEXPECTED=file -DSTATUS=n
#         [-DEXPECTED_ERR=file: standard error too, byte for byte]
#         [-DLAST_BITS=col,col -DSAME_TABLES=tools/same_tables.py] -P run_case.cmake
# With LAST_BITS (a build for another C library, as under Wine), a CSV output
# may differ from the expected one in the last bits of those columns alone.
# Arguments are separated by "|" so that they survive CMake's list handling.
string(REPLACE "|" ";" args "${ARGS}")
# The output goes to a file: in a variable, execute_process would turn "\r\n"
# into "\n", and the comparison would miss it.
get_filename_component(name "${EXPECTED}" NAME)
string(MD5 run "${PROGRAM}${ARGS}${INPUT}")
set(actual "${CMAKE_CURRENT_BINARY_DIR}/actual-${run}-${name}")
if(INPUT)
    execute_process(COMMAND "${PROGRAM}" ${args} INPUT_FILE "${INPUT}"
        OUTPUT_FILE "${actual}" ERROR_VARIABLE err RESULT_VARIABLE status)
else()
    execute_process(COMMAND "${PROGRAM}" ${args}
        OUTPUT_FILE "${actual}" ERROR_VARIABLE err RESULT_VARIABLE status)
endif()
file(READ "${actual}" out HEX)
file(READ "${EXPECTED}" expected HEX)
if(NOT out STREQUAL expected AND LAST_BITS)
    execute_process(COMMAND python3 "${SAME_TABLES}" "${EXPECTED}" "${actual}" --last-bits "${LAST_BITS}"
        RESULT_VARIABLE differs ERROR_VARIABLE faults)
    if(differs EQUAL 0)
        set(out "${expected}")
    else()
        set(err "${err}\n${faults}")
    endif()
endif()
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "talvern-cli ${args}: output differs from ${EXPECTED}; it is in ${actual}\n"
        "standard error: ${err}")
endif()
file(REMOVE "${actual}")
if(EXPECTED_ERR)
    file(READ "${EXPECTED_ERR}" expected_err)
    if(NOT err STREQUAL expected_err)
        message(FATAL_ERROR "talvern-cli ${args}: standard error differs from ${EXPECTED_ERR}:\n${err}")
    endif()
endif()
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "talvern-cli ${args}: exit status ${status}, expected ${STATUS}\nstandard error: ${err}")
endif()
