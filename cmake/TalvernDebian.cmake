# The Debian package of the window and talvern-cli, made by CPack from the
# install rules:
#
#   cmake --build --preset release --target package    ->  talvern_<version>_amd64.deb
#
# Besides what the install rules put under /usr (the programs, the pictures,
# the desktop entry, the metadata, the icons, talvern-cli's man page and bash
# completion), the package's documentation folder gets the licence and the
# third-party notices (copyright) and a changelog, as Debian's policy asks.
# Its Depends are computed from the programs' shared libraries by
# dpkg-shlibdeps, with one addition that no library names: Qt's image plugins,
# which read the TIFF pictures at run time.
include(GNUInstallDirs)

set(TALVERN_PACKAGE_NAME talvern)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${TALVERN_PACKAGE_NAME})
set(debian_dir ${PROJECT_BINARY_DIR}/debian)

# copyright: the licence, then the notices of the code of others, with the
# licence each comes under.
set(copyright "${TALVERN_PRODUCT_NAME}\n${TALVERN_COPYRIGHT_LINE}\n\n")
foreach(part LICENSE THIRD-PARTY.md stats/portable_math/musl/COPYRIGHT)
    file(READ ${PROJECT_SOURCE_DIR}/${part} text)
    string(APPEND copyright "==> ${part} <==\n\n${text}\n")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${part})
endforeach()
# Written only when changed, so that a new configure rebuilds nothing.
function(talvern_write_if_changed path content)
    file(WRITE ${path}.new "${content}")
    file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
    file(REMOVE ${path}.new)
endfunction()
talvern_write_if_changed(${debian_dir}/copyright "${copyright}")

# changelog: this release, dated as the top-level CMakeLists.txt dates it.
execute_process(COMMAND date -R -u -d "${TALVERN_RELEASE_DATE} 00:00:00 UTC"
    OUTPUT_VARIABLE release_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(CONCAT changelog
    "${TALVERN_PACKAGE_NAME} (${PROJECT_VERSION}) stable; urgency=medium\n\n"
    "  * ${TALVERN_RELEASE_STAGE} release ${TALVERN_LONG_VERSION}.\n\n"
    " -- ${TALVERN_COMPANY_NAME} <${TALVERN_CONTACT}>  ${release_date}\n")
talvern_write_if_changed(${debian_dir}/changelog "${changelog}")
add_custom_command(OUTPUT ${debian_dir}/changelog.gz
    COMMAND gzip -9nkf ${debian_dir}/changelog
    DEPENDS ${debian_dir}/changelog)
add_custom_target(talvern_debian_changelog ALL DEPENDS ${debian_dir}/changelog.gz)

install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME ${TALVERN_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${TALVERN_COMPANY_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALVERN_COMPANY_NAME} <${TALVERN_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Talvern computes the standardized effect sizes of a two-group comparison\n"
    "from each group's mean, standard deviation and size: the pooled standard\n"
    "deviation, the mean difference, Glass's delta, Cohen's d, r (BESD),\n"
    "Hedges's unbiased d with its standard deviation, and the common-language\n"
    "effect size. It comes as a desktop window and as talvern-cli, which\n"
    "computes the same numbers from the command line, for one comparison or\n"
    "for whole tables, with what a meta-analysis needs besides.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-image-formats-plugins)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
