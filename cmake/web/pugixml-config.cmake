# pugixml for the web build: Debian ships the library for the host only, so
# the web build compiles its source, unpacked by scripts/build-web from
# Debian's source package. QUINTARO_PUGIXML_SOURCE names the unpacked
# folder (the one holding src/pugixml.cpp).
if(NOT TARGET pugixml::pugixml)
  if(NOT EXISTS "${QUINTARO_PUGIXML_SOURCE}/src/pugixml.cpp")
    set(pugixml_FOUND FALSE)
    set(pugixml_NOT_FOUND_MESSAGE "QUINTARO_PUGIXML_SOURCE must name pugixml's source (scripts/build-web unpacks it)")
    return()
  endif()
  add_library(quintaro_web_pugixml STATIC "${QUINTARO_PUGIXML_SOURCE}/src/pugixml.cpp")
  target_include_directories(quintaro_web_pugixml SYSTEM PUBLIC "${QUINTARO_PUGIXML_SOURCE}/src")
  add_library(pugixml::pugixml ALIAS quintaro_web_pugixml)
endif()
set(pugixml_FOUND TRUE)
