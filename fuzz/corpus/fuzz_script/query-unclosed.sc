PROC Lookup()
  QUERY
    Customer | Name | Call(x) |
  PLAY "menu"
