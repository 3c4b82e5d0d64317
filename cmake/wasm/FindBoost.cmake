# Boost under emscripten: Boost.Math is header-only, so the build machine's
# headers serve, without the rest of its /usr/include (which is not
# emscripten's C library). Found through CMAKE_MODULE_PATH by the wasm preset.
find_path(TALVERN_HOST_BOOST boost/version.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(Boost_FOUND FALSE)
if(TALVERN_HOST_BOOST)
    set(Boost_FOUND TRUE)
    set(headers ${CMAKE_BINARY_DIR}/boost-headers)
    file(MAKE_DIRECTORY ${headers})
    file(CREATE_LINK ${TALVERN_HOST_BOOST}/boost ${headers}/boost SYMBOLIC)
    if(NOT TARGET Boost::headers)
        add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
        target_include_directories(Boost::headers SYSTEM INTERFACE ${headers})
    endif()
endif()
if(Boost_FIND_REQUIRED AND NOT Boost_FOUND)
    message(FATAL_ERROR "Boost's headers not found in /usr/include (libboost-dev)")
endif()
