# list
A B
B	C extra
C C
A B
