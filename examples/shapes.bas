10 REM Ink, lines, arcs, fill, plot and move/draw on the graphics layer.
20 E$ = CHR$(27): D$ = CHR$(16)
30 PRINT E$; "[2J"; E$; "[H";
40 PRINT D$; "CLEAR 0 0 639 383"
50 REM A fan of lines, the ink changing from red to green.
60 FOR I = 0 TO 16
70 PRINT D$; "INK"; 255 - I * 15; I * 15; 0; 1
80 PRINT D$; "LINE 110 330"; 10 + I * 12.5; 130
90 NEXT I
100 REM Rings, and a disc: an outline in the ink, then a fill inside it.
110 PRINT D$; "INK 0 128 255 1"
120 FOR R = 20 TO 80 STEP 15
130 PRINT D$; "ARC"; 320 - R; 200 - R; 320 + R; 200 + R; 0; 0
140 NEXT R
150 PRINT D$; "INK 255 255 0 1"
160 PRINT D$; "ARC 300 180 340 220 0 0"
170 PRINT D$; "FILL 320 200"
180 REM Half a ring: bearings 90 to 270 clockwise is the lower half.
190 PRINT D$; "INK 255 0 255 3"
200 PRINT D$; "ARC 220 100 420 300 90 270"
210 REM A star drawn with MOVETO and DRAWTO.
220 PRINT D$; "INK 255 255 255 1"
230 PRINT D$; "MOVETO 530 110"
240 FOR K = 1 TO 5
250 A = K * 144 * 3.14159265 / 180
260 PRINT D$; "DRAWTO"; INT(530.5 + 70 * SIN(A)); INT(180.5 - 70 * COS(A))
270 NEXT K
280 REM A sine wave, pixel by pixel.
290 PRINT D$; "INK 0 255 0 1"
300 FOR X = 0 TO 639 STEP 2
310 PRINT D$; "PLOT"; X; INT(350 + 20 * SIN(X / 30))
320 NEXT X
330 PRINT E$; "[1;1H"; E$; "[31mfan"; E$; "[9;36H"; E$; "[34mrings"
340 PRINT E$; "[3;62H"; E$; "[37mstar"; E$; "[19;1H"; E$; "[32msine"; E$; "[0m"
350 END
