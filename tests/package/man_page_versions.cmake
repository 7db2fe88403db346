# The manual pages in the source tree name the version project() sets, as
# the built ones do, so that `man -l man/PAGE.1` tells the truth:
#   cmake -DMAN_DIR=man -DVERSION=1.2.3 -P man_page_versions.cmake
file(GLOB pages "${MAN_DIR}/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${MAN_DIR}")
endif()
foreach(page IN LISTS pages)
  file(STRINGS "${page}" title LIMIT_COUNT 1)
  if(NOT title MATCHES "^\\.TH [^ ]+ 1 [0-9-]+ \"romweld ([^\"]*)\"")
    message(FATAL_ERROR "${page}: no \"romweld VERSION\" in its first line: ${title}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${page} says version ${CMAKE_MATCH_1}; project() says ${VERSION}: update the page")
  endif()
endforeach()
