# git keeps no empty folder.
mkdir main.sc
