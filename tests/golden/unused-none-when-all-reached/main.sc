PLAY "menu"
READLIB "tools"
