# Removes the files an install wrote, as its manifest lists them:
#
#   cmake -DKX_MANIFEST=<install_manifest.txt> -P cmake/kx_uninstall.cmake
#
# The manifest is the one the install keeps in the program folder
# (<prefix>/lib/virelune_ime/install_manifest.txt) or the build tree's. Only
# files and links named by an absolute path are removed, never a folder's
# contents; then the program folder and the folders below it, once empty.
# Files already gone are reported and skipped, so a second run does nothing.
if(NOT KX_MANIFEST)
  message(FATAL_ERROR "usage: cmake -DKX_MANIFEST=<install_manifest.txt> -P kx_uninstall.cmake")
endif()
if(NOT EXISTS "${KX_MANIFEST}")
  message(FATAL_ERROR "${KX_MANIFEST} does not exist: nothing was installed from it, or it was removed already")
endif()

file(STRINGS "${KX_MANIFEST}" _kx_files)
set(_kx_folders)
set(_kx_removed 0)
foreach(_kx_file IN LISTS _kx_files)
  if(_kx_file STREQUAL "")
    continue()
  endif()
  if(NOT IS_ABSOLUTE "${_kx_file}" OR _kx_file MATCHES "(^|/)\\.\\.?(/|$)")
    message(FATAL_ERROR "${KX_MANIFEST} names ${_kx_file}, which is not a plain absolute path: nothing removed after it")
  endif()
  if(IS_SYMLINK "${_kx_file}" OR EXISTS "${_kx_file}")
    if(IS_DIRECTORY "${_kx_file}" AND NOT IS_SYMLINK "${_kx_file}")
      message(WARNING "Left alone: ${_kx_file} is a folder now")
      continue()
    endif()
    message(STATUS "Removing: ${_kx_file}")
    file(REMOVE "${_kx_file}")
    math(EXPR _kx_removed "${_kx_removed} + 1")
  else()
    message(STATUS "Already gone: ${_kx_file}")
  endif()
  # The program folder is the one that holds the manifest the install kept.
  if(_kx_file MATCHES "/virelune_ime/install_manifest\\.txt$")
    get_filename_component(_kx_program_dir "${_kx_file}" DIRECTORY)
  endif()
endforeach()

# The program folder's own subfolders (char_lm, base_dict), deepest first,
# then the folder itself, each only when empty.
if(_kx_program_dir AND IS_DIRECTORY "${_kx_program_dir}")
  file(GLOB_RECURSE _kx_left LIST_DIRECTORIES true "${_kx_program_dir}/*")
  list(SORT _kx_left ORDER DESCENDING)
  foreach(_kx_dir IN LISTS _kx_left ITEMS "${_kx_program_dir}")
    if(IS_DIRECTORY "${_kx_dir}" AND NOT IS_SYMLINK "${_kx_dir}")
      file(GLOB _kx_inside "${_kx_dir}/*" "${_kx_dir}/.*")
      if(NOT _kx_inside)
        file(REMOVE_RECURSE "${_kx_dir}")
      endif()
    endif()
  endforeach()
endif()
message(STATUS "Removed ${_kx_removed} installed files")
