# A folder in the way of the log file.
mkdir Kobril.err
