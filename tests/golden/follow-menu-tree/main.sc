; Order entry: the main menu
PLAY "menu"
PROC Init()
   PLAY "Menu"
   PLAY "report"
ENDPROC
Init()
PLAY "menu"
PLAY "ghost"
