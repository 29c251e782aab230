PLAY "twenty_six_character_names"
PROC Later()
  PLAY "twenty_seven_character_name"
ENDPROC
