10 REM A band of the graphics layer scrolls left as new bars come in.
20 E$ = CHR$(27): D$ = CHR$(16)
22 REM The layer's size (DLE ?): the reply "W, H" ends with CR, which ends
24 REM the line. The band is rows 11..14 of the screen in every font.
26 PRINT D$; "?": LINE INPUT R$
28 C = INSTR(R$, ","): GW = 640: GH = 384
30 IF C > 0 THEN GW = VAL(LEFT$(R$, C - 1)): GH = VAL(MID$(R$, C + 1))
32 CW = INT(GW / 80): CH = INT(GH / 24): R = GW - 1
34 T0 = 10 * CH: B0 = 14 * CH - 1
36 PRINT E$; "[2J"; E$; "[H"; E$; "[36mSCROLL: a ticker on rows 11..14"; E$; "[0m"
40 PRINT D$; "CLEAR 0 0"; R; GH - 1
50 PRINT D$; "INK 128 128 128 1"
60 PRINT D$; "LINE 0"; T0 - 1; R; T0 - 1
70 PRINT D$; "LINE 0"; B0 + 1; R; B0 + 1
80 FOR T = 0 TO 79
90 PRINT D$; "SCROLL 0"; T0; R; B0; -CW; 0
100 H = INT((30 + 28 * SIN(T / 5)) * CH / 16)
110 PRINT D$; "INK"; (T * 37) MOD 256; 255 - (T * 23) MOD 256; 200; 1
120 PRINT D$; "CLEAR"; GW - CW; T0; R; B0
130 FOR Y = B0 - H TO B0 STEP 4
140 PRINT D$; "LINE"; GW - CW; Y; R - 1; Y
150 NEXT Y
160 FOR W = 1 TO 300
165 NEXT W
170 NEXT T
180 PRINT E$; "[20;1H"
190 END
