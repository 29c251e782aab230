# What --all must not queue: a pipe, a link to a device, a name with a drive, a name with a
# second dot, and a twin that differs in case only.
mkfifo f.sc
ln -s /dev/zero z.sc
printf 'PLAY "lib"\n' >'x:5.sc'
printf 'PLAY "lib"\n' >a.b.sc
printf 'PLAY "lib"\n' >twin.sc
printf 'PLAY "lib"\n' >TWIN.SC
