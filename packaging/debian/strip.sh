#!/bin/sh
# Strips an installed program or library as Debian's dh_strip does: symbols the program
# does not need, and the compiler's .comment and .note sections.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
