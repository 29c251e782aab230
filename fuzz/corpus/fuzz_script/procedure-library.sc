PROC Message(msg)
  @ 24, 0 ?? msg
ENDPROC
PROC Total(tbl)
  QUERY
    Orders | Amount |
           | calc sum(x) |
  ENDQUERY
  RETURN Round(x, 2)
ENDPROC
