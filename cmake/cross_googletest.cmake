# GoogleTest built from the sources libgtest-dev installs, for a cross build;
# its CMake files define GTest::gtest and GTest::gtest_main as
# find_package(GTest) would.
set(googletest_source /usr/src/googletest/googletest)
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are not in ${googletest_source} (Debian package libgtest-dev)")
endif()
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
