# romweld_add_image(OUTPUT <image> SYSTEM <program.gba> ROOT <directory>
#                   [TARGET <name>] [DEPENDS <target or file>...])
#
# Packs the tree under ROOT onto the program SYSTEM and writes OUTPUT.
#
# Relative paths resolve as the files usually live: OUTPUT and SYSTEM are
# build products, so they resolve against CMAKE_CURRENT_BINARY_DIR; ROOT
# holds sources, so it resolves against CMAKE_CURRENT_SOURCE_DIR. A program
# kept in the source tree is named by an absolute path, e.g.
# "${CMAKE_CURRENT_SOURCE_DIR}/game.gba".
#
# romweld writes a dependency file (OUTPUT plus ".d") naming the program and
# every directory and file it read, links followed, and the build tool reads
# it: the image is rebuilt whenever the program, romweld, or anything under
# ROOT changes, appears or disappears, with no file list kept at configure
# time. Works with the Ninja and Makefile generators. Paths may hold spaces;
# ROOT and the names below it may also hold ';', which CMake does not allow
# in OUTPUT and SYSTEM.
#
# The image is also repacked when SOURCE_DATE_EPOCH, as the build runs,
# is set, changed or unset: a stamp file records the value and is rewritten
# only when it changes. An unchanged value repacks nothing.
#
# DEPENDS names targets or files to be made first, such as the target that
# makes SYSTEM in another directory. TARGET (default: the output's name
# without extension, plus "_image", with any character a target name cannot
# hold made '_') is built by default.
# The directory of this file, for the helper script beside it.
set_property(GLOBAL PROPERTY ROMWELD_PACKAGE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Sets out_var to a file that changes exactly when SOURCE_DATE_EPOCH does.
# A command that can never be up to date (its output is only a name) runs
# the check at every build; the stamp's own rule depends on it, and both
# generators look at the stamp's time again after the check, so an unchanged
# value leaves everything that depends on the stamp alone.
function(_romweld_epoch_stamp target out_var)
  get_property(package_dir GLOBAL PROPERTY ROMWELD_PACKAGE_DIR)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/source_date_epoch")
  add_custom_command(OUTPUT "${base}.check" COMMAND "${CMAKE_COMMAND}" -E true VERBATIM)
  set_source_files_properties("${base}.check" PROPERTIES SYMBOLIC TRUE)
  add_custom_command(OUTPUT "${base}"
    COMMAND "${CMAKE_COMMAND}" "-DSTAMP=${base}" -P "${package_dir}/romweldEpochStamp.cmake"
    DEPENDS "${base}.check" "${package_dir}/romweldEpochStamp.cmake"
    COMMENT "Checking SOURCE_DATE_EPOCH for ${target}"
    VERBATIM)
  set(${out_var} "${base}" PARENT_SCOPE)
endfunction()

function(romweld_add_image)
  # PARSE_ARGV keeps a ';' inside a value instead of splitting the value.
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "OUTPUT;SYSTEM;ROOT;TARGET" "DEPENDS")
  foreach(required OUTPUT SYSTEM ROOT)
    if(NOT DEFINED ARG_${required} OR ARG_${required} STREQUAL "")
      message(FATAL_ERROR "romweld_add_image: ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "romweld_add_image: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TARGET)
    get_filename_component(stem "${ARG_OUTPUT}" NAME_WE)
    # Target names take only these characters.
    string(REGEX REPLACE "[^A-Za-z0-9_.+-]" "_" ARG_TARGET "${stem}_image")
  endif()
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(system "${ARG_SYSTEM}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(root "${ARG_ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(depfile "${output}.d")
  _romweld_epoch_stamp("${ARG_TARGET}" epoch_stamp)

  # CMake splits OUTPUT and DEPENDS at a ';' whatever the quoting, so those
  # two cannot hold one. In the command line, $<SEMICOLON> keeps it whole.
  foreach(keyword OUTPUT SYSTEM)
    if(ARG_${keyword} MATCHES ";")
      message(FATAL_ERROR "romweld_add_image: ${keyword} cannot hold ';': ${ARG_${keyword}}")
    endif()
  endforeach()
  string(REPLACE ";" "$<SEMICOLON>" root_word "${root}")

  # The Makefile generators keep what they read from the dependency file in
  # compiler_depend.internal and, in CMake 3.25, add each new reading to the
  # old one, so a removed file would stay a dependency for good and repack
  # the image at every build. Dropping that cache after each pack makes the
  # next build read the new dependency file afresh.
  set(forget_old_dependencies)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(forget_old_dependencies COMMAND "${CMAKE_COMMAND}" -E rm -f
        "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${ARG_TARGET}.dir/compiler_depend.internal")
  endif()

  # Depfile paths are taken relative to the build tree for Ninja, whatever
  # policy version the calling project asked for.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND romweld::romweld -s "${system}" -o "${output}" -d "${depfile}" "${root_word}"
    ${forget_old_dependencies}
    DEPENDS "${system}" romweld::romweld "${epoch_stamp}" ${ARG_DEPENDS}
    DEPFILE "${depfile}"
    COMMENT "Packing ${ARG_ROOT} onto ${ARG_SYSTEM}"
    VERBATIM)
  cmake_policy(POP)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${output}")
endfunction()
