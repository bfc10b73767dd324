# Writes OUT: a C++ source holding every file of WEB_DIR as a byte array, listed in
# kWebFiles (see serve/PackageServer.h). Run with cmake -P at build time.
file(GLOB files RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(SORT files)
set(arrays "")
set(table "")
set(i 0)
foreach(name ${files})
  if(IS_DIRECTORY ${WEB_DIR}/${name})
    continue()
  endif()
  file(READ ${WEB_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "static const unsigned char kWeb${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", kWeb${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.new
  "// Generated from web/ at build time; do not edit.\n"
  "#include \"serve/PackageServer.h\"\n\n"
  "${arrays}\n"
  "const WebFile kWebFiles[] = {\n${table}    {nullptr, nullptr, 0},\n};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
