10 REM Colours and cursor addressing, framed on the graphics layer.
12 REM bwBASIC breaks output lines at 80 columns, escape sequences counted,
14 REM so every PRINT here ends its line.
20 E$ = CHR$(27): D$ = CHR$(16)
22 REM The layer's size (DLE ?): the reply "W, H" ends with CR, which ends
24 REM the line. Drawings are made for 640 x 384 and scaled to the layer, so
26 REM they sit on the same cells in every screen font.
28 PRINT D$; "?": LINE INPUT R$
30 C = INSTR(R$, ","): GW = 640: GH = 384
32 IF C > 0 THEN GW = VAL(LEFT$(R$, C - 1)): GH = VAL(MID$(R$, C + 1))
34 DEF FNX(V) = INT(V * GW / 640)
36 DEF FNY(V) = INT(V * GH / 384)
38 PRINT E$; "[2J"; E$; "[H";
40 PRINT D$; "CLEAR 0 0"; GW - 1; GH - 1
50 FOR C = 1 TO 7
60 PRINT E$; "["; MID$(STR$(C + 3), 2); ";"; MID$(STR$(10 + C * 4), 2); "H";
70 PRINT E$; "[3"; MID$(STR$(C), 2); "mHello, board"
80 NEXT C
90 PRINT E$; "[1;33m"; E$; "[13;30HVantrel + bwBASIC"; E$; "[0m"
100 REM A frame round the lines of text.
110 PRINT D$; "INK 0 255 255 2"
120 PRINT D$; "MOVETO"; FNX(64); FNY(40)
130 PRINT D$; "DRAWTO"; FNX(400); FNY(40)
140 PRINT D$; "DRAWTO"; FNX(400); FNY(232)
150 PRINT D$; "DRAWTO"; FNX(64); FNY(232)
160 PRINT D$; "DRAWTO"; FNX(64); FNY(40)
170 PRINT E$; "[20;1H"
180 END
