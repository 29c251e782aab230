PLAY "menu"
x = 1
