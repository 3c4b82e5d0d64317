# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread needs) and runs the built programs under Wine. Used
# by the mingw preset. The window and its tests come too when
# tools/build-qt-mingw.sh has built Qt for Windows into its cache; without it,
# only the Qt-free targets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries, headers and packages come from the MinGW tree only; programs
# (the host's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# gcc 12 warns, when optimising, of overlapping copies inside std::string that
# cannot happen (gcc bug 105329); with warnings as errors that stops the build.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)

# The C++ runtime and winpthread linked in: each .exe runs without any DLL
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
    # Boost.Math is header-only and the same for every target, so the host's
    # headers serve; they are reached through a directory holding them alone,
    # which keeps the rest of the host's /usr/include away from the compiler.
    set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
    if(NOT EXISTS ${host_headers}/boost)
        file(MAKE_DIRECTORY ${host_headers})
        file(CREATE_LINK /usr/include/boost ${host_headers}/boost SYMBOLIC)
    endif()
    set(Boost_INCLUDE_DIR ${host_headers} CACHE PATH "Boost's headers (the host's, header-only)")
    set(Boost_NO_BOOST_CMAKE ON)

    # ctest runs the programs under Wine, in a Wine prefix of the build tree's
    # own, with no display and no Wine debug messages.
    set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

    # Qt for Windows from the cache, found as Qt's own toolchain file would
    # find it: the install is the root of the search for packages, and moc,
    # rcc and uic are the host's (Debian's, the same version).
    # -DTALVERN_QT_PREFIX=<an installed Qt 6 for MinGW-w64> links the window
    # against that Qt instead (docs/windows.md: relinking).
    if(TALVERN_QT_PREFIX)
        set(qt_prefix ${TALVERN_QT_PREFIX})
        set(qt_missing 0)
    else()
        execute_process(
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/build-qt-mingw.sh --prefix
            OUTPUT_VARIABLE qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/build-qt-mingw.sh --check
            RESULT_VARIABLE qt_missing OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(qt_missing)
        message(WARNING "No Qt for Windows in ${qt_prefix}: the window is not built. "
            "tools/build-qt-mingw.sh builds it (tools/install-deps.sh --with-windows-qt runs it).")
        set(TALVERN_GUI OFF)
    else()
        set(TALVERN_QT_MINGW_PREFIX ${qt_prefix})
        list(PREPEND CMAKE_FIND_ROOT_PATH ${qt_prefix})
        list(PREPEND CMAKE_PREFIX_PATH ${qt_prefix}/lib/cmake)
        list(PREPEND CMAKE_MODULE_PATH ${qt_prefix}/lib/cmake/Qt6/platforms)
        set(QT_HOST_PATH /usr)
        set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    endif()
endif()
