# Derives every form of the version and the copyright line from project()'s
# VERSION and the TALVERN_* settings of the top-level CMakeLists.txt, and
# generates talvern_version.h for the code. The target talvern_version puts
# the header on a target's include path.

# The copyright year is the release's.
string(SUBSTRING "${TALVERN_RELEASE_DATE}" 0 4 TALVERN_COPYRIGHT_YEAR)
set(TALVERN_COPYRIGHT_LINE "Copyright © ${TALVERN_COPYRIGHT_YEAR} ${TALVERN_AUTHORS}")

# The authors as a name of their own, capitalised ("The Talvern authors").
string(SUBSTRING "${TALVERN_AUTHORS}" 0 1 first)
string(SUBSTRING "${TALVERN_AUTHORS}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(TALVERN_COMPANY_NAME "${first}${rest}")

# The version as the windows show it ("2.0") and as Windows files carry it
# ("2.0.0.0", the fourth number counting builds before a release).
set(TALVERN_LONG_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(TALVERN_NON_RELEASE_VERSION 0)
if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
    set(TALVERN_NON_RELEASE_VERSION ${PROJECT_VERSION_TWEAK})
endif()
set(TALVERN_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${TALVERN_NON_RELEASE_VERSION}")
string(REPLACE "," "." TALVERN_FILE_VERSION "${TALVERN_VERSION_COMMAS}")

set(stages Development Alpha Beta Final)
list(FIND stages "${TALVERN_RELEASE_STAGE}" TALVERN_RELEASE_STAGE_CODE)
if(TALVERN_RELEASE_STAGE_CODE LESS 0)
    message(FATAL_ERROR "TALVERN_RELEASE_STAGE is \"${TALVERN_RELEASE_STAGE}\", not one of ${stages}")
endif()

# C++ and resource scripts get the copyright sign as an escape, so that no
# compiler has to guess the encoding of the file.
string(REPLACE "©" "\\u00a9" TALVERN_COPYRIGHT_LINE_CXX "${TALVERN_COPYRIGHT_LINE}")
string(REPLACE "©" "\\xA9" TALVERN_COPYRIGHT_LINE_CP1252 "${TALVERN_COPYRIGHT_LINE}")

set(TALVERN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/talvern_version.h.in ${TALVERN_GENERATED_DIR}/talvern_version.h @ONLY)

add_library(talvern_version INTERFACE)
target_include_directories(talvern_version INTERFACE ${TALVERN_GENERATED_DIR})
