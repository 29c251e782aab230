; looked up from the current directory, not from sub
PLAY "menu"
