x = "°"
Helper()
