# The free desktop's files (file type, thumbnailer, AppStream data), the manual, the man pages,
# the licence, and the Debian package that carries all of it (cpack -G DEB in the build folder).

install(FILES resources/pellavo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME pellavo.xml)
install(FILES resources/pellavo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES resources/io.github.pellavo.Pellavo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual with every picture it shows.
file(GLOB PELLAVO_MANUAL_PICTURES CONFIGURE_DEPENDS docs/*.png)
install(FILES docs/manual.html ${PELLAVO_MANUAL_PICTURES} resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages and the changelog go in compressed, as Debian has them.
find_program(PELLAVO_GZIP gzip REQUIRED)
set(PELLAVO_COMPRESSED)
foreach(source docs/pellavo.1 docs/pellavo-cli.1 resources/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(target ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${target}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
                       COMMAND ${PELLAVO_GZIP} -9nc ${CMAKE_SOURCE_DIR}/${source} > ${target}
                       DEPENDS ${source})
    list(APPEND PELLAVO_COMPRESSED ${target})
endforeach()
add_custom_target(pellavo_compressed_docs ALL DEPENDS ${PELLAVO_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/compressed/pellavo.1.gz
              ${CMAKE_BINARY_DIR}/compressed/pellavo-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's triggers register the file type; an install into a prefix does it here.
install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
        find_program(PELLAVO_UPDATE_MIME update-mime-database)
        if(PELLAVO_UPDATE_MIME)
            message(STATUS "Registering the matrix file type in ${CMAKE_INSTALL_PREFIX}/share/mime")
            execute_process(COMMAND ${PELLAVO_UPDATE_MIME} ${CMAKE_INSTALL_PREFIX}/share/mime)
        else()
            message(STATUS "update-mime-database not found: run it on "
                           "${CMAKE_INSTALL_PREFIX}/share/mime to register the matrix file type")
        endif()
    endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellavo)
set(CPACK_PACKAGE_VENDOR "The Pellavo developers")
set(CPACK_PACKAGE_CONTACT
    "The Pellavo developers <maintainers@users.noreply.c-seed-223febda.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the quantization matrices of MPEG encoders")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line of the package's description is the summary above.
set(CPACK_PACKAGE_DESCRIPTION
    "Pellavo edits the two 8 x 8 quantization matrices, intra and inter, that MPEG
video encoders use. It shows each matrix as a grid, as a coloured surface and
as bars in the MPEG-2 scan orders, builds new pairs from templates, blends and
a parametric generator, previews what a pair does to a picture with the real
MPEG-2 encoder, and exchanges pairs with 128-byte matrix files, ffmpeg,
mpeg2enc, x264, video streams and an encoder's INI file or Wine registry.
.
The package holds the editor, pellavo-cli (the same without a display), a file
type and thumbnailer for matrix files, a manual and man pages.")
include(CPack)
