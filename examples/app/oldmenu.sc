PLAY "main"
