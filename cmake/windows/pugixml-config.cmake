# pugixml for the Windows cross build: Debian ships the library for Linux
# only, so the cross build compiles its source, which scripts/deps-windows
# unpacks from Debian's source package. QUINTARO_PUGIXML_SOURCE names the
# unpacked folder (the one holding src/pugixml.cpp).
if(NOT TARGET pugixml::pugixml)
  if(NOT EXISTS "${QUINTARO_PUGIXML_SOURCE}/src/pugixml.cpp")
    set(pugixml_FOUND FALSE)
    set(pugixml_NOT_FOUND_MESSAGE
      "QUINTARO_PUGIXML_SOURCE must name pugixml's source (scripts/deps-windows unpacks it)")
    return()
  endif()
  add_library(quintaro_pugixml STATIC "${QUINTARO_PUGIXML_SOURCE}/src/pugixml.cpp")
  target_include_directories(quintaro_pugixml SYSTEM PUBLIC "${QUINTARO_PUGIXML_SOURCE}/src")
  add_library(pugixml::pugixml ALIAS quintaro_pugixml)
endif()
set(pugixml_FOUND TRUE)
