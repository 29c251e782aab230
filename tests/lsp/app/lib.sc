PROC Helper()
  Nowhere()
ENDPROC
PROC Unused()
ENDPROC
