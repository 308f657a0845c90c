# Debian packages through CPack (scripts/package.sh): the program, and the camera simulator apart from it
# because nothing needs it at run time.
set(CAMVELA_PACKAGE_MAINTAINER "Camvela developers <camvela@example.org>"
    CACHE STRING "Maintainer field of the Debian packages: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME camvela)
set(CPACK_PACKAGE_VENDOR "Camvela developers")
set(CPACK_PACKAGE_CONTACT "${CAMVELA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CAMVELA_PACKAGE_COMPONENTS})

# camvela_<version>_<arch>.deb; the version is the project's.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE camvela)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CAMVELA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_APP_PACKAGE_NAME camvela)
set(CPACK_DEBIAN_APP_DESCRIPTION "desktop controller for pan/tilt/zoom cameras
Camvela drives up to eight PTZ cameras of a live video production from one
window: IP cameras over VISCA/TCP and USB cameras over UVC. It has a direction
pad with zoom and focus, nine presets with snapshots, exposure and picture
controls, game controller and keyboard hotkeys, a live preview with a
clickable preset map, and a built-in browser remote that also drives OBS
Studio and vMix.")
# FFmpeg's libraries are opened when a stream first plays, not linked, so dpkg-shlibdeps does not see
# them: the packages of the majors the program was built against are named here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAMVELA_FFMPEG_RUNTIME REQUIRED libavformat libavcodec libswscale libavutil)
set(camvela_ffmpeg_depends)
foreach(library libavformat libavcodec libswscale libavutil)
    string(REGEX MATCH "^[0-9]+" major "${CAMVELA_FFMPEG_RUNTIME_${library}_VERSION}")
    list(APPEND camvela_ffmpeg_depends "${library}${major}")
endforeach()
list(JOIN camvela_ffmpeg_depends ", " CPACK_DEBIAN_APP_PACKAGE_DEPENDS)
# libvlc plays the preview through these plugins; the credential store keeps the OBS and vMix passwords.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "vlc-plugin-base, vlc-plugin-video-output")
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "camvela-camsim, gnome-keyring")

set(CPACK_DEBIAN_CAMSIM_PACKAGE_NAME camvela-camsim)
set(CPACK_DEBIAN_CAMSIM_DESCRIPTION "simulated PTZ camera for trying and testing Camvela
camvela-camsim plays one IP camera: it answers VISCA over TCP, serves the
snapshot and device pages over HTTP and streams a view that follows pan, tilt
and zoom over RTSP. Run one per loopback address to get several cameras.")

include(CPack)
