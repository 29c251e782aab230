PLAY "report"
PLAY "orders"
