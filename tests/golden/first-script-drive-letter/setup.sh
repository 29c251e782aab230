# A folder that a drive-qualified path would name if it were taken as a relative path.
mkdir -p C:/app
printf 'x = 1\n' > C:/app/main.sc
