# `cmake --install` and `cpack`: the usual places of a Linux system.
#   bin/zorvane                          the command, and the runtime every built game copies
#   share/zorvane/LANG/...               the interface language files (found by platform::installFolder)
#   share/doc/zorvane/                   README, the command list, the vocabulary for reference, examples
# The vocabulary the compiler uses is built into the executable; a vocabulary.txt copied into
# share/zorvane overrides it (an installed copy there would only be parsed at every compile).

install(TARGETS zorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/lang/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvane/LANG)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/commands.md
              ${CMAKE_SOURCE_DIR}/compiler/vocabulary.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "Zorvane")
set(CPACK_PACKAGE_CONTACT "Zorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game-programming system with a BASIC dialect")
set(CPACK_PACKAGE_DESCRIPTION "Write games in a simple BASIC dialect: 2D drawing, images and sprites,\
 text, sound and input. Zorvane compiles and runs them, and builds a finished game into one\
 executable file.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The linked libraries (png, jpeg, freetype, fontconfig, the C and C++ runtimes) are found by
# dpkg-shlibdeps. SDL and the GL libraries are opened at run time, so no tool sees them: they are
# named here. A built game needs the same packages on the machine it runs on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libgl1, libegl1")
# The software renderer for machines without a GPU driver, and the fonts behind the usual font names.
# FFmpeg's libraries and FluidSynth (with a General MIDI sound font) are opened when a program first
# plays an audio file, a video or MIDI.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, fonts-dejavu-core, fonts-liberation2, libcurl4, libtiff6,\
 libavformat59, libavcodec59, libavutil57, libswscale6, libswresample4, libfluidsynth3, timgm6mb-soundfont")
include(CPack)
