PROC Unused()
  Inner()
ENDPROC
PROC Inner()
ENDPROC
