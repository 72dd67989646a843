# Writes the render tool's export list: every symbol the pixel module leaves
# undefined (the core's state and functions it uses, and Qt's and the C
# library's, which the tool does not define and so does not export). Only
# these leave the tool's symbol table, so link-time optimisation keeps the
# rest of the core private to the tool.
#   cmake -DNM=nm -DMODULE=vantrel-render-pixels.so -DOUT=list -P exports.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE} OUTPUT_VARIABLE lines RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "[Uw] +[^ \n@]+" entries "${lines}")
set(list "{\n")
foreach(e IN LISTS entries)
  string(REGEX REPLACE "^[Uw] +" "" name "${e}")
  string(APPEND list "  ${name};\n")
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUT}.new "${list}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
