A B
B C
