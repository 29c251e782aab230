Message("Orders")
t = Total("orders")
PLAY "Reports"
PLAY "archive"
PLAY "main"
