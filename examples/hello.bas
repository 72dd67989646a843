10 REM Colours and cursor addressing, framed on the graphics layer.
15 REM bwBASIC breaks output lines at 80 columns, escape sequences counted,
16 REM so every PRINT here ends its line.
20 E$ = CHR$(27): D$ = CHR$(16)
30 PRINT E$; "[2J"; E$; "[H";
40 PRINT D$; "CLEAR 0 0 639 383"
50 FOR C = 1 TO 7
60 PRINT E$; "["; MID$(STR$(C + 3), 2); ";"; MID$(STR$(10 + C * 4), 2); "H";
70 PRINT E$; "[3"; MID$(STR$(C), 2); "mHello, board"
80 NEXT C
90 PRINT E$; "[1;33m"; E$; "[13;30HVantrel + bwBASIC"; E$; "[0m"
100 REM A frame round the lines of text: 8 x 16 pixel cells.
110 PRINT D$; "INK 0 255 255 2"
120 PRINT D$; "MOVETO 64 40"
130 PRINT D$; "DRAWTO 400 40"
140 PRINT D$; "DRAWTO 400 232"
150 PRINT D$; "DRAWTO 64 232"
160 PRINT D$; "DRAWTO 64 40"
170 PRINT E$; "[20;1H"
180 END
