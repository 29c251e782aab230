# git keeps no empty folder.
mkdir menu.sc
