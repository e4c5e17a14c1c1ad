# cmake -DTOOL=<glimra-screencapture> -P ToolLinks.cmake
cmake_minimum_required(VERSION 3.25)
# The capture tool starts once per capture: it must load only Qt (Core, Gui, Widgets and what Gui itself
# needs), the X11 client libraries and the C/C++ runtime, never the keyring, OpenSSL, Qt Network, libexif,
# Tesseract or OpenCV.
execute_process(COMMAND readelf -d ${TOOL} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${TOOL} failed")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
set(allowed "^lib(Qt6(Core|Gui|Widgets|DBus)|X11|Xext|Xfixes|Xrandr|Xtst|Xi|z|stdc\\+\\+|m|gcc_s|c)\\.so|^ld-linux")
set(bad 0)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" lib "${entry}")
  if(NOT lib MATCHES "${allowed}")
    message(SEND_ERROR "glimra-screencapture links ${lib}")
    set(bad 1)
  endif()
endforeach()
if(NOT needed)
  message(FATAL_ERROR "no libraries found in ${TOOL}")
endif()
