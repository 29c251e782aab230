PLAY "menu"
PLAY "tail"
PROC Open()
   Work(x)
