# Folders and links git cannot keep: none of them is a script file.
mkdir x.sc
mkdir target
ln -s target z.sc
