PLAY "menu"
PROC Open()
