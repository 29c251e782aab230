PROC Unused()
  READLIB "lib"
ENDPROC
PLAY "menu"
