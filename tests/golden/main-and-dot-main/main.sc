PLAY ".\\main"
PLAY "main"
