PROC Live()
ENDPROC
PROC Unused()
  Live()
ENDPROC
Live()
