PLAY "menu"
PROC Start()
   Helper()
ENDPROC
Missing()
