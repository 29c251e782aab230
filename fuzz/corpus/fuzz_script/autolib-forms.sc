AUTOLIB = "tools"
AUTOLIB = libdir + "tools"
AUTOLIB "x" y "z"
AUTOLIB = "c:\\libs\\"
PLAY "menu"
AUTOLIB = lib
PLAY "reports"
AUTOLIB = Path(x) + "menu"
