PLAY "menu"
PLAY "tools"
After(x)
