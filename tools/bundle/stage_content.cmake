# cmake -DSOURCE=<content folder> -DDESTINATION=<folder> -DLAME=<lame> -P stage_content.cmake
#
# A content folder as the bundler packs it: a copy of SOURCE in which every WAVE clip is
# encoded to MP3 (the names the sound service asks for end in ".mp3"). The clips stay WAVE in the
# repository, where they are edited; lame writes its gapless header, so a decoder that reads it
# gives the clip its source's exact length. DESTINATION is made afresh, so that a clip removed
# from SOURCE does not linger.
foreach(arg SOURCE DESTINATION LAME)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "stage_content.cmake: -D${arg}=... is missing")
  endif()
endforeach()

file(REMOVE_RECURSE ${DESTINATION})
file(MAKE_DIRECTORY ${DESTINATION})
file(COPY ${SOURCE}/ DESTINATION ${DESTINATION} PATTERN "*.wav" EXCLUDE)

file(GLOB_RECURSE waves RELATIVE ${SOURCE} ${SOURCE}/*.wav)
foreach(wave IN LISTS waves)
  string(REGEX REPLACE "\\.wav$" ".mp3" mp3 ${wave})
  if(EXISTS ${SOURCE}/${mp3})
    message(FATAL_ERROR "${SOURCE}: both ${wave} and ${mp3}; keep one of them")
  endif()
  # Variable bit rate, quality 4: small files, no audible loss for the demo's short sounds.
  # --noreplaygain keeps the output the same from one build to the next.
  execute_process(COMMAND ${LAME} --quiet --noreplaygain -V 4 ${SOURCE}/${wave} ${DESTINATION}/${mp3}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lame could not encode ${SOURCE}/${wave}: ${errors}")
  endif()
endforeach()
