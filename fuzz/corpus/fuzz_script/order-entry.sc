; Order entry: start here
AUTOLIB = "tools"
PROC Startup()
  Message("Loading")
  READLIB "tools"
ENDPROC
Startup()
WHILE True
  SHOWMENU "Orders": "Enter orders", "Reports": "Print reports"
  TO choice
  SWITCH
    CASE choice = "Orders": PLAY "orders"
    CASE choice = "Reports": PLAY "reports"
  ENDSWITCH
ENDWHILE
