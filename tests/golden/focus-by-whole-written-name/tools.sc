PROC AVeryLongProcedureNameIndeedToo()
  Helper()
ENDPROC
PROC Helper()
ENDPROC
