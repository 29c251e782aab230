PLAY "menu"
