# The size of the game's SHELL.VOL, in bytes: sourced by the test scripts
# (through tests/e2e/lib.sh, or directly by those that do not use it).
SHELL_SIZE=679342
