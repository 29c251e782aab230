PLAY ".\\menu"
