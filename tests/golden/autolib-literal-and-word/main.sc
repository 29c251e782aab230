AUTOLIB = "c:\\libs\\"
PLAY "menu"
AUTOLIB = lib
PLAY "help"
AUTOLIB = dir +
PLAY "setup"
