PLAY "menu"
PLAY "X"
PLAY "report"
