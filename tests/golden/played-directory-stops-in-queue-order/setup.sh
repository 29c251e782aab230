# git keeps no empty folder.
mkdir X.SC
