PLAY "menu"
