10 REM Asks the terminal where the cursor is (ESC [ 6 n) and how big the
20 REM graphics layer is (DLE ?), then draws round the cursor's cell.
30 REM bwBASIC has no working INKEY$ here, so one LINE INPUT reads both
40 REM replies: the size reply ends with CR, which ends the line.
50 E$ = CHR$(27): D$ = CHR$(16)
60 PRINT E$; "[2J"; E$; "[H"; E$; "[36mCursor position and layer size"; E$; "[0m"
70 PRINT E$; "[12;30HThe cursor is here ->";
80 PRINT E$; "[6n"; D$; "?"
90 LINE INPUT R$
100 P = INSTR(R$, "["): S = INSTR(R$, ";"): Q = INSTR(R$, "R")
110 IF P = 0 OR S < P OR Q < S THEN PRINT "No reply: is the terminal online?": END
120 ROW = VAL(MID$(R$, P + 1, S - P - 1)): COL = VAL(MID$(R$, S + 1, Q - S - 1))
130 C = INSTR(Q, R$, ",")
140 IF C = 0 THEN PRINT "No size reply": END
150 W = VAL(MID$(R$, Q + 1, C - Q - 1)): H = VAL(MID$(R$, C + 1))
160 CW = INT(W / 80): CH = INT(H / 24)
170 REM A board echoes the replies from the cursor on: clear from there.
180 PRINT E$; "["; MID$(STR$(ROW), 2); ";"; MID$(STR$(COL), 2); "H"; E$; "[J";
190 X = (COL - 1) * CW + INT(CW / 2): Y = (ROW - 1) * CH + INT(CH / 2)
200 PRINT D$; "CLEAR 0 0"; W - 1; H - 1
210 PRINT D$; "INK 255 255 0 2"
220 PRINT D$; "ARC"; X - 3 * CW; Y - 2 * CH; X + 3 * CW; Y + 2 * CH; 0; 0
230 PRINT D$; "INK 255 0 0 1"
240 PRINT D$; "MOVETO 0 0"
250 PRINT D$; "DRAWTO"; W - 1; 0
260 PRINT D$; "DRAWTO"; W - 1; H - 1
270 PRINT D$; "DRAWTO 0"; H - 1
280 PRINT D$; "DRAWTO 0 0"
290 PRINT E$; "[16;1H"; E$; "[33mrow"; ROW; " column"; COL
300 PRINT "graphics layer"; W; " x"; H; " pixels, cells"; CW; " x"; CH; E$; "[0m"
310 END
