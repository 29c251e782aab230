PLAY "main"
