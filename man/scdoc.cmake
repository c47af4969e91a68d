# cmake -DSCDOC=<scdoc> -DIN=<page.scd> -DOUT=<page> -P scdoc.cmake
# Turns one scdoc source into a roff manual page. Hyphenation is switched off:
# groff would break German words by English rules ("Spe-ichern").
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${IN}" OUTPUT_VARIABLE roff
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scdoc ${IN}: ${err}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
if(NOT roff MATCHES "\n\\.nh\n")
    message(FATAL_ERROR "scdoc ${IN}: no .TH line")
endif()
file(WRITE "${OUT}" "${roff}")
