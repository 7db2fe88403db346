# The project's own GBA test and benchmark programs, for a build configured
# with cmake/gba-toolchain.cmake: the example's start-up code, runtime and
# linker script (which copies .iwram sections, as a game's would), the
# reader's headers, C99 at -O2 with every warning an error, and the flat ROM
# image NAME.gba made from NAME.elf.
#
#   romweld_gba_program(NAME SOURCES file... [INCLUDES directory...])
set(ROMWELD_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(romweld_gba_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDES")
  set(example ${ROMWELD_SOURCE_ROOT}/examples/console)
  add_executable(${name}.elf ${example}/crt0.s ${arg_SOURCES} ${example}/runtime.c)
  set_target_properties(${name}.elf PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON LINK_DEPENDS "${example}/gba.ld")
  target_include_directories(${name}.elf PRIVATE ${ROMWELD_SOURCE_ROOT}/src/reader ${ROMWELD_SOURCE_ROOT}/src/image
                             ${arg_INCLUDES})
  target_compile_options(${name}.elf PRIVATE $<$<COMPILE_LANGUAGE:C>:-O2 -Wall -Wextra -Wpedantic -Werror>)
  target_link_options(${name}.elf PRIVATE -T "${example}/gba.ld")
  # libgcc brings the division routines the ARM7TDMI lacks.
  target_link_libraries(${name}.elf PRIVATE gcc)
  set(program "${CMAKE_CURRENT_BINARY_DIR}/${name}.gba")
  add_custom_command(OUTPUT "${program}"
                     COMMAND "${CMAKE_OBJCOPY}" -O binary $<TARGET_FILE:${name}.elf> "${program}"
                     DEPENDS ${name}.elf VERBATIM)
  add_custom_target(${name}_program ALL DEPENDS "${program}")
endfunction()
