PROC PrintAll()
  TEXT
    Monthly report: PrintAll() lists every order
  ENDTEXT
  Format(x)
ENDPROC
PrintAll()
