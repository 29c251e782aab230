; the menu
