# The manual page read in a narrow terminal: no word and no option name is broken with a
# hyphen, whatever the hyphenation rules of the reader's groff. Skips without groff.
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIP: groff is not installed")
  return()
endif()
foreach(width 40 60 80)
  execute_process(COMMAND ${GROFF} -k -man -Tutf8 -P-bcou -rLL=${width}n ${PAGE}
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "groff failed (${rc})")
  endif()
  # A hyphenation break ends a line with a letter and the hyphen groff inserts (U+2010).
  string(REGEX MATCH "[^\n]*[A-Za-zäöüß]‐\n[^\n]*" broken "${text}")
  if(broken)
    message(FATAL_ERROR "hyphenated at ${width} columns:\n${broken}")
  endif()
  string(FIND "${text}" "--allow-older" whole)
  if(whole EQUAL -1)
    message(FATAL_ERROR "--allow-older is not shown whole at ${width} columns")
  endif()
endforeach()
