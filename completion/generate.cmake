# Writes the bash completion from the usage sheet of the built program:
#   cmake -DKALTEX=<built kaltex> -DTEMPLATE=<kaltex.bash.in> -DOUTPUT=<file> -P generate.cmake
# Each option is a line of the sheet that starts with three spaces, the
# option's name and, for one that takes a value, " <Value>".
foreach(variable KALTEX TEMPLATE OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "generate.cmake: -D${variable}=... is required")
  endif()
endforeach()

execute_process(COMMAND ${KALTEX} -Help OUTPUT_VARIABLE sheet ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${KALTEX} -Help failed (${status}): ${errors}")
endif()

set(switches "")
set(valued "")
string(REPLACE "\n" ";" lines "${sheet}")
foreach(line IN LISTS lines)
  if(line MATCHES "^   (-[A-Za-z0-9]+)( <[^>]+>)?( |$)")
    if(CMAKE_MATCH_2)
      string(APPEND valued " ${CMAKE_MATCH_1}")
    else()
      string(APPEND switches " ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(NOT switches OR NOT valued)
  message(FATAL_ERROR "No options found in the usage sheet of ${KALTEX}:\n${sheet}")
endif()
string(STRIP "${switches}" KALTEX_SWITCHES)
string(STRIP "${valued}" KALTEX_VALUED)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
