# The log is a link to the output file, and the run fails at a folder named like a script.
ln -s report.txt Kobril.err
mkdir menu.sc
