PLAY "report"
