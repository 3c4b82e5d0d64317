# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE).

# The installer's own name gets "-setup".
if(CPACK_GENERATOR MATCHES "^NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()

# With a certificate, NSIS signs setup.exe and the uninstaller it writes as
# soon as each is made (sign.sh); without one the script gets nothing.
set(CPACK_TALVERN_NSIS_FINALIZE "")
if(CPACK_TALVERN_SIGN_PKCS12)
    set(sign "sh \"${CPACK_TALVERN_SIGN_SCRIPT}\" \"${CPACK_TALVERN_SIGN_PKCS12}\" \"${CPACK_TALVERN_SIGN_PASSWORD_FILE}\" \"%1\"")
    set(CPACK_TALVERN_NSIS_FINALIZE "  !finalize '${sign}' = 0\n  !uninstfinalize '${sign}' = 0")
endif()
