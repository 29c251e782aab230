PLAY "MENU"
PLAY "sub\\menu"
PLAY "sub\report"
PROC Setup()
   PLAY "c:\\app\\menu"
ENDPROC
