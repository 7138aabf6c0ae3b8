# What `cmake --install` puts where, in the standard prefix layout:
#
#   <prefix>/lib/virelune_ime/      the program folder: the host, the tray and
#                                   settings program, the console client, the
#                                   registration console, the fcitx5 addon, the
#                                   model bridge and ONNX Runtime, char_lm/ and
#                                   base_dict/ (every program finds the others
#                                   and its data beside itself)
#   <prefix>/bin/                   links to the programs a user starts
#   <prefix>/share/fcitx5/addon/    the addon's description, naming the library
#                                   in the program folder by its full path
#   <prefix>/share/fcitx5/inputmethod/   the input method's description
#   <prefix>/share/icons/hicolor/   the input-mode button's icons
#
# fcitx5 reads the description files of /usr/share/fcitx5 and of
# $XDG_DATA_HOME/fcitx5 (~/.local/share/fcitx5), so --prefix /usr installs for
# every user and --prefix ~/.local for one. The library directory follows
# GNUInstallDirs for the prefix the tree is configured with (lib, or
# lib/x86_64-linux-gnu for /usr on Debian); any prefix given to cmake --install
# works, since the addon's description names the path it was installed at. The program
# folder also receives install_manifest.txt, the list of every file installed,
# from which cmake/kx_uninstall.cmake removes them again (scripts/install
# --uninstall, or the uninstall target of the build tree).
include(GNUInstallDirs)
set(VIRELUNE_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/virelune_ime" CACHE STRING
  "The program folder under the install prefix")
set(VIRELUNE_INSTALL_BASE_DICT_DIR "${CMAKE_BINARY_DIR}/bin/base_dict" CACHE PATH
  "The base dictionaries to install (scripts/build-data makes them)")
foreach(_kx_dir VIRELUNE_INSTALL_PROGRAM_DIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${_kx_dir}}")
    message(FATAL_ERROR "${_kx_dir} is a folder under the install prefix, not an absolute path")
  endif()
endforeach()
# The tests install the tree here: the install's own check, and the end-to-end
# tests, which run the installed programs (kx_fcitx5_daemon_tests).
set(KX_TEST_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/installed)

# The install rules, once every target is defined (the end of the top
# CMakeLists.txt).
function(kx_install_rules)
  set(_kx_program_dir ${VIRELUNE_INSTALL_PROGRAM_DIR})

  install(TARGETS virelune_ime_host virelune_ime_tray_host virelune_ime_console virelune_ime_profile_reg
    RUNTIME DESTINATION ${_kx_program_dir})
  install(TARGETS virelune_pinyin_transformer_ort LIBRARY DESTINATION ${_kx_program_dir})

  # ONNX Runtime (fetched into the build tree by scripts/fetch-onnxruntime) and
  # the character model: without either the host runs without the model.
  install(FILES ${VIRELUNE_ONNXRUNTIME_LIBRARY} DESTINATION ${_kx_program_dir} OPTIONAL)
  if(VIRELUNE_SHIP_CHAR_LM AND EXISTS "${VIRELUNE_CHAR_LM_DIR}/runtime_manifest.json")
    foreach(_f char_lm.onnx char_lm_vocab.bin pinyin_readings.json runtime_manifest.json)
      install(FILES ${VIRELUNE_CHAR_LM_DIR}/${_f} DESTINATION ${_kx_program_dir}/char_lm)
    endforeach()
  endif()

  # The base dictionaries are data built after the programs (scripts/build-data),
  # so which of them are there is asked when installing.
  install(CODE "
    set(_kx_missing)
    foreach(_kx_f dict_sc.db dict_tc.db wubi86_table.txt)
      set(_kx_from \"${VIRELUNE_INSTALL_BASE_DICT_DIR}/\${_kx_f}\")
      if(EXISTS \"\${_kx_from}\")
        file(REAL_PATH \"\${_kx_from}\" _kx_from)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${_kx_program_dir}/base_dict\" TYPE FILE
             RENAME \${_kx_f} FILES \"\${_kx_from}\")
      else()
        list(APPEND _kx_missing \${_kx_f})
      endif()
    endforeach()
    if(_kx_missing)
      string(REPLACE \";\" \", \" _kx_missing \"\${_kx_missing}\")
      message(WARNING \"${VIRELUNE_INSTALL_BASE_DICT_DIR} holds no \${_kx_missing} (scripts/build-data \"
                      \"builds them): the input method has no base dictionary until one is installed\")
    endif()")

  # The fcitx5 addon. fcitx5 cannot load a sanitized library, so a sanitized
  # tree installs its unsanitized copy of the addon (built from the same
  # sources for the daemon's tests).
  if(TARGET virelune_ime_fcitx5)
    if(TARGET virelune_ime_fcitx5_plain)
      set(_kx_addon virelune_ime_fcitx5_plain)
    else()
      set(_kx_addon virelune_ime_fcitx5)
    endif()
    install(TARGETS ${_kx_addon} LIBRARY DESTINATION ${_kx_program_dir})
    # The addon's description names the library by the path it is installed
    # at, so it is written when the prefix is known (cmake --install --prefix).
    set(_kx_fcitx5_dir ${PROJECT_SOURCE_DIR}/src/text_service/fcitx5)
    install(CODE "
      set(KX_FCITX5_LIBRARY \"\${CMAKE_INSTALL_PREFIX}/${_kx_program_dir}/libvirelune_ime_fcitx5\")
      configure_file(\"${_kx_fcitx5_dir}/virelune_ime_fcitx5.conf.in\"
                     \"${CMAKE_BINARY_DIR}/install/addon/virelune_ime_fcitx5.conf\" @ONLY)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/fcitx5/addon\" TYPE FILE
           FILES \"${CMAKE_BINARY_DIR}/install/addon/virelune_ime_fcitx5.conf\")")
    install(FILES ${_kx_fcitx5_dir}/virelune_ime.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/fcitx5/inputmethod)
    file(GLOB _kx_mode_icons CONFIGURE_DEPENDS ${_kx_fcitx5_dir}/icons/*.svg)
    install(FILES ${_kx_mode_icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()

  # <prefix>/bin holds relative links into the program folder: a program finds
  # its folder through /proc/self/exe, which names the file the link leads to.
  file(RELATIVE_PATH _kx_bin_to_programs /kx/${CMAKE_INSTALL_BINDIR} /kx/${_kx_program_dir})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/bin)
  foreach(_program virelune_ime_host virelune_ime_tray_host virelune_ime_console virelune_ime_profile_reg)
    file(CREATE_LINK ${_kx_bin_to_programs}/${_program} ${CMAKE_BINARY_DIR}/install/bin/${_program} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install/bin/${_program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()

  # Last: the list of what this install wrote, itself included, kept in the
  # program folder (the build tree's install_manifest.txt is overwritten by the
  # next install from the same tree, whatever its prefix).
  install(CODE "
    set(_kx_manifest \"\${CMAKE_INSTALL_PREFIX}/${_kx_program_dir}/install_manifest.txt\")
    set(_kx_files)
    foreach(_kx_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
        string(LENGTH \"\$ENV{DESTDIR}\" _kx_length)
        string(SUBSTRING \"\${_kx_file}\" \${_kx_length} -1 _kx_file)
      endif()
      list(APPEND _kx_files \"\${_kx_file}\")
    endforeach()
    list(APPEND _kx_files \"\${_kx_manifest}\")
    list(REMOVE_DUPLICATES _kx_files)
    string(REPLACE \";\" \"\\n\" _kx_text \"\${_kx_files}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${_kx_manifest}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${_kx_manifest}\")
    file(WRITE \"\$ENV{DESTDIR}\${_kx_manifest}\" \"\${_kx_text}\\n\")")

  # Removes what the last install from this tree wrote.
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DKX_MANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/kx_uninstall.cmake
    COMMENT "Removing the files of the last install from this tree"
    VERBATIM)
endfunction()
