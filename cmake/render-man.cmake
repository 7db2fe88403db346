# Renders a manual page as plain ASCII text, for hosts without man:
#   cmake -DGROFF=groff -DPAGE=page.1 -DTEXT=page.txt -P render-man.cmake
# -Tascii keeps every option's hyphen a plain '-'; -P-cbu leaves out the
# overstrike and escape sequences that a terminal would show as bold and
# underline; -rHY=0 breaks no word across lines, so a search finds it.
execute_process(COMMAND "${GROFF}" -t -rHY=0 -man -Tascii -P-cbu "${PAGE}"
                OUTPUT_FILE "${TEXT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${TEXT}")
  message(FATAL_ERROR "rendering ${PAGE} failed: ${status}")
endif()
