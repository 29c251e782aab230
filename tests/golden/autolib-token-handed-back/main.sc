AUTOLIB "mylib"
PLAY "setup"
AUTOLIB
PLAY "help"
AUTOLIB =
READLIB "tools"
AUTOLIB
AUTOLIB = lib
PLAY "menu"
