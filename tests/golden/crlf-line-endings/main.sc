; first line
PLAY "menu"

