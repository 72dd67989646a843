10 REM Ink, lines, arcs, fill, plot and move/draw on the graphics layer.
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
50 REM A fan of lines, the ink changing from red to green.
60 FOR I = 0 TO 16
70 PRINT D$; "INK"; 255 - I * 15; I * 15; 0; 1
80 PRINT D$; "LINE"; FNX(110); FNY(330); FNX(10 + I * 12.5); FNY(130)
90 NEXT I
100 REM Rings, and a disc: an outline in the ink, then a fill inside it.
110 PRINT D$; "INK 0 128 255 1"
120 FOR R = 20 TO 80 STEP 15
130 PRINT D$; "ARC"; FNX(320 - R); FNY(200 - R); FNX(320 + R); FNY(200 + R); 0; 0
140 NEXT R
150 PRINT D$; "INK 255 255 0 1"
160 PRINT D$; "ARC"; FNX(300); FNY(180); FNX(340); FNY(220); 0; 0
170 PRINT D$; "FILL"; FNX(320); FNY(200)
180 REM Half a ring: bearings 90 to 270 clockwise is the lower half.
190 PRINT D$; "INK 255 0 255 3"
200 PRINT D$; "ARC"; FNX(220); FNY(100); FNX(420); FNY(300); 90; 270
210 REM A star drawn with MOVETO and DRAWTO.
220 PRINT D$; "INK 255 255 255 1"
230 PRINT D$; "MOVETO"; FNX(530); FNY(110)
240 FOR K = 1 TO 5
250 A = K * 144 * 3.14159265 / 180
260 PRINT D$; "DRAWTO"; FNX(530.5 + 70 * SIN(A)); FNY(180.5 - 70 * COS(A))
270 NEXT K
280 REM A sine wave, pixel by pixel.
290 PRINT D$; "INK 0 255 0 1"
300 FOR X = 0 TO 639 STEP 2
310 PRINT D$; "PLOT"; FNX(X); FNY(350 + 20 * SIN(X / 30))
320 NEXT X
330 PRINT E$; "[1;1H"; E$; "[31mfan"; E$; "[9;36H"; E$; "[34mrings"
340 PRINT E$; "[3;62H"; E$; "[37mstar"; E$; "[19;1H"; E$; "[32msine"; E$; "[0m"
350 END
