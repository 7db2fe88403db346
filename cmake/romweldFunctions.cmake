# romweld_add_image(OUTPUT <image> SYSTEM <program.gba> ROOT <directory>
#                   [TARGET <name>] [HEADER <file.h>] [EXCLUDE <pattern>...]
#                   [VERBOSE] [DEPENDS <target or file>...]
#                   [COMPRESS <method>:<pattern>...])
#
# Packs the tree under ROOT onto the program SYSTEM and writes OUTPUT. The
# build log shows no listing of the tree (romweld -q) unless VERBOSE is given.
#
# EXCLUDE leaves out every file and directory whose path below ROOT matches
# one of the patterns (romweld -x), e.g. "**/.DS_Store" "**/*.psd".
#
# COMPRESS passes each rule to romweld as -z, in order: the first rule whose
# pattern matches a file's path below ROOT says how it is stored (lz77, rle,
# huff4, huff8, auto or none), e.g. COMPRESS "lz77:gfx/**" "auto:**". Changing
# the rules, or EXCLUDE, repacks the image; changing EXCLUDE also makes HEADER
# again.
#
# HEADER (relative to CMAKE_CURRENT_BINARY_DIR; not inside ROOT) is a C/C++
# header with one macro per packed path (romweld -H), made from the tree
# alone by a target of its own, <TARGET>_header, so that the program the
# image is packed onto can include it: add_dependencies(game.elf
# <TARGET>_header) and put the header's directory on the include path. It is
# rewritten only when a path comes, goes or is renamed, so a changed asset
# recompiles nothing.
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

# Sets out_var to a command that drops what the Makefile generators keep of
# target's dependency files. They keep what they read in
# compiler_depend.internal and, in CMake 3.25, add each new reading to the
# old one, so a removed file would stay a dependency for good and rerun the
# command at every build: dropping that cache after each run makes the next
# build read the new dependency file afresh.
function(_romweld_forget_old_dependencies target out_var)
  set(command)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(command COMMAND "${CMAKE_COMMAND}" -E rm -f
        "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
  endif()
  set(${out_var} ${command} PARENT_SCOPE)
endfunction()

# Sets out_var to a file in target's directory that holds options (as a
# CMake list), rewritten only when they change, for the command they shape
# to depend on. A newer file it depends on is the documented way to rerun a
# command under every generator; the Makefile generators otherwise rely on
# CMake's internal rule hashes, which delete the output of a changed command
# at generate time. An unchanged configure leaves the file's time alone.
# Written as is, not through file(CONFIGURE), which would replace @words@.
function(_romweld_options_stamp target options out_var)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/romweld_options")
  set(recorded "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" recorded)
  endif()
  if(NOT recorded STREQUAL "${options}\n")
    file(WRITE "${stamp}" "${options}\n")
  endif()
  set(${out_var} "${stamp}" PARENT_SCOPE)
endfunction()

# The header of packed paths, made by romweld -n (the tree alone, no image)
# under the target <target>_header. Its dependency file names the
# directories only: the paths are all the header holds. romweld leaves an
# unchanged header's time alone, and both generators look at it again after
# the command, so code including it recompiles only when a path changes.
# Its -x words are all the options that shape it: a change to them makes it
# again (-z changes no path, so it does not).
function(_romweld_add_header target header root root_word options)
  get_filename_component(header "${header}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  string(FIND "${header}/" "${root}/" inside)
  if(inside EQUAL 0)
    message(FATAL_ERROR "romweld_add_image: HEADER cannot lie inside ROOT: ${header}")
  endif()
  _romweld_forget_old_dependencies("${target}_header" forget_old_dependencies)
  _romweld_options_stamp("${target}_header" "${options}" options_stamp)
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT "${header}"
    COMMAND romweld::romweld -n -q ${options} -H "${header}" -d "${header}.d" "${root_word}"
    ${forget_old_dependencies}
    DEPENDS romweld::romweld
    DEPFILE "${header}.d"
    COMMENT "Naming the paths under ${root} in ${header}"
    VERBATIM)
  cmake_policy(POP)
  add_custom_target(${target}_header ALL DEPENDS "${header}")
endfunction()

function(romweld_add_image)
  # PARSE_ARGV keeps a ';' inside a value instead of splitting the value.
  cmake_parse_arguments(PARSE_ARGV 0 ARG "VERBOSE" "OUTPUT;SYSTEM;ROOT;TARGET;HEADER" "DEPENDS;EXCLUDE;COMPRESS")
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

  _romweld_forget_old_dependencies("${ARG_TARGET}" forget_old_dependencies)

  set(options)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(APPEND options -x "${pattern}")
  endforeach()
  if(DEFINED ARG_HEADER)
    _romweld_add_header("${ARG_TARGET}" "${ARG_HEADER}" "${root}" "${root_word}" "${options}")
  endif()
  foreach(rule IN LISTS ARG_COMPRESS)
    list(APPEND options -z "${rule}")
  endforeach()
  if(NOT ARG_VERBOSE)
    list(APPEND options -q)
  endif()
  _romweld_options_stamp("${ARG_TARGET}" "${options}" options_stamp)

  # Depfile paths are taken relative to the build tree for Ninja, whatever
  # policy version the calling project asked for.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND romweld::romweld ${options} -s "${system}" -o "${output}" -d "${depfile}" "${root_word}"
    ${forget_old_dependencies}
    DEPENDS "${system}" romweld::romweld "${epoch_stamp}" "${options_stamp}" ${ARG_DEPENDS}
    DEPFILE "${depfile}"
    COMMENT "Packing ${ARG_ROOT} onto ${ARG_SYSTEM}"
    VERBATIM)
  cmake_policy(POP)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${output}")
endfunction()
