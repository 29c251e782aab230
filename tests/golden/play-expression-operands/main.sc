PLAY dir + "menu"
PLAY "c:\\scripts\\" + name
PLAY "report"
PLAY "lib\\" ; Hidden(x) nothing named
PLAY "menu.txt"
