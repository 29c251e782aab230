PLAY choice
x = 1
PROC Unused()
  PLAY other
  x = 2
ENDPROC
