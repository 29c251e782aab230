x = UPPER(name) + Substr(a, 1, 2)
IF Isblank(x) THEN
  MyProc (x)
  MYPROC
  (y)
ENDIF
RETURN Numval(x)
