# Records the build's SOURCE_DATE_EPOCH in a stamp file, rewriting the file
# only when the value changes (set, changed or unset), so that the image
# depending on it is repacked then and only then:
#   cmake -DSTAMP=file -P romweldEpochStamp.cmake
# Run at build time: the value that counts is the one the build runs with,
# not the one CMake was configured with.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(value "set:$ENV{SOURCE_DATE_EPOCH}")
else()
  set(value "unset")
endif()
set(recorded "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" recorded)
endif()
if(NOT recorded STREQUAL value)
  file(WRITE "${STAMP}" "${value}")
endif()
