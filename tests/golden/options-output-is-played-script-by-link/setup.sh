# The output file is the played script under another name.
ln menu.sc report.txt
