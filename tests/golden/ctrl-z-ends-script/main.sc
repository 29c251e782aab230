PLAY "menu"
PLAY "other"
