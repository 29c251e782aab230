PROC Outer()
  PLAY "menu"
  PROC Inner()
    READLIB "tools"
    Missing()
  ENDPROC
  Other()
ENDPROC
ENDPROC
PLAY "reports"
