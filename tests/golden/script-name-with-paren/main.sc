PLAY "a(1)"
PROC Init()
   PLAY "a(1)"
ENDPROC
Init()
