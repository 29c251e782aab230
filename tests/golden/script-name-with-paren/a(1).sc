Init()
