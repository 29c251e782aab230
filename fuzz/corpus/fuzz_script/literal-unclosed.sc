Message("Hello)
PLAY "menu"
More(x)
