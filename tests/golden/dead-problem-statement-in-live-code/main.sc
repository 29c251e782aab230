PLAY choice
PROC Unused()
  PLAY other
ENDPROC
