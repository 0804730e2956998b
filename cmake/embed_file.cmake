# Writes a C++ file holding INPUT's bytes as orvel::embedded::SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"#include <string_view>\nnamespace orvel::embedded {\nnamespace { constexpr char data[] = {${bytes} 0}; }\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL}{data, ${size}};\n}\n")
