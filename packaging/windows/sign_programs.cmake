# Signs the programs in CPack's staging folder before they are packed, when a
# certificate is given (CPACK_PRE_BUILD_SCRIPTS; see package_config.cmake).
if(NOT CPACK_TALVERN_SIGN_PKCS12)
    return()
endif()
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
foreach(program ${programs})
    execute_process(
        COMMAND sh "${CPACK_TALVERN_SIGN_SCRIPT}" "${CPACK_TALVERN_SIGN_PKCS12}" "${CPACK_TALVERN_SIGN_PASSWORD_FILE}"
            "${program}"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "signing ${program} failed")
    endif()
endforeach()
