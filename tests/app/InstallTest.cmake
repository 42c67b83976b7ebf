# Installs the built program into a fresh prefix and checks that it lands where a desktop
# finds it: the program in bin/, a valid desktop entry that starts it, its icon in the
# hicolor theme under the name the entry gives, its manual pages (German, and English for an
# English locale) where man looks, and the English catalogue where the program looks.
# cmake -DBUILD_DIR=... -DPREFIX=... -P InstallTest.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(entry ${PREFIX}/share/applications/Kelvaron.desktop)
foreach(f bin/Kelvaron share/applications/Kelvaron.desktop share/man/man1/Kelvaron.1
          share/man/en/man1/Kelvaron.1 share/locale/en/LC_MESSAGES/Kelvaron.mo
          share/metainfo/de.ovatek.Kelvaron.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# desktop-file-validate prints warnings and hints as well as errors; the entry has none.
execute_process(COMMAND desktop-file-validate ${entry}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${rc}: ${out}")
endif()

file(STRINGS ${entry} lines)
foreach(key Exec Icon Name Comment Categories)
  set(${key} "")
endforeach()
foreach(line IN LISTS lines)
  if(line MATCHES "^(Exec|Icon|Name|Comment|Categories)=(.*)$")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/bin/${Exec})
  message(FATAL_ERROR "Exec=${Exec} names no installed program")
endif()
if(NOT Categories MATCHES "(^|;)Utility;")
  message(FATAL_ERROR "Categories=${Categories} lacks Utility")
endif()
if(Name STREQUAL "" OR Comment STREQUAL "")
  message(FATAL_ERROR "Name or Comment missing")
endif()
foreach(size 16 32 48 64 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${Icon}.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "icon ${Icon} missing at ${size}x${size}")
  endif()
  file(READ ${icon} head LIMIT 24 HEX)
  # PNG signature, then the IHDR chunk with width and height.
  string(SUBSTRING ${head} 0 16 signature)
  string(SUBSTRING ${head} 32 8 width)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR got "0x${width}" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT got STREQUAL expected)
    message(FATAL_ERROR "icon at ${size}x${size} is not a PNG of that size (${head})")
  endif()
endforeach()

# The installed program finds the installed catalogue, wherever the prefix is.
execute_process(COMMAND locale -a OUTPUT_VARIABLE locales)
if(locales MATCHES "en_US\\.utf8")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL --unset=LANGUAGE --unset=LC_MESSAGES
                          LANG=en_US.UTF-8 ${PREFIX}/bin/Kelvaron --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^Usage:")
    message(FATAL_ERROR "the installed program does not read English under en_US.UTF-8 (${rc}): ${out}")
  endif()
else()
  message(STATUS "the locale en_US.UTF-8 is not installed: the installed catalogue is not tried")
endif()

# The software centre's data, with the desktop entry it names, as a software centre reads them.
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${PREFIX}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree ${rc}: ${out}")
  endif()
else()
  message(STATUS "appstreamcli is not installed: the software centre's data is not validated")
endif()
