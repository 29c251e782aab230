; the application starts here
PLAY "menu"
Init()
