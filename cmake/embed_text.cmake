# Writes a C++ header holding text files as constant character arrays, so that the program
# carries them without reading a file at run time and without any writable data.
#   cmake -DOUTPUT=header -DNAMES="NAME1;NAME2" -DFILES="file1;file2" -P embed_text.cmake
set(text "// Made by cmake/embed_text.cmake at build time; edit the files it names instead.\n")
string(APPEND text "#pragma once\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
    file(READ ${file} bytes HEX)
    string(LENGTH "${bytes}" digits)
    math(EXPR size "${digits} / 2")
    # Sixteen bytes a line, each as a hexadecimal character constant.
    string(REPEAT "[0-9a-f]" 32 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    get_filename_component(file_name ${file} NAME)
    string(APPEND text "\n// ${file_name}, ${size} bytes, and a zero byte that is not part of it.\n")
    string(APPEND text "inline constexpr char ${name}[] = {\n    ${bytes}'\\0'};\n")
endforeach()
# Rewritten only when it changes, so that nothing is rebuilt for nothing.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
