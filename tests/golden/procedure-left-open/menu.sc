PLAY "help"
Draw(x)
ENDPROC
PROC
