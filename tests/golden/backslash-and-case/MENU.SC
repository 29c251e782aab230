PLAY "Sub\\Menu"
