; HELLO: prints a line through the MZ-700 monitor and goes back to its command loop.
; Loads and starts at 1200h. Assembled by hand; HELLO.mzt and HELLO.hex hold these bytes.
        ORG  1200h
LETNL   EQU  0006h          ; monitor: new line
MSG     EQU  0015h          ; monitor: print the text at DE, up to a carriage return
ST1     EQU  00ADh          ; monitor: command loop (keeps the screen)

START:  CALL LETNL          ; CD 06 00
        LD   DE,TEXT        ; 11 0F 12
        CALL MSG            ; CD 15 00
        CALL LETNL          ; CD 06 00
        JP   ST1            ; C3 AD 00
TEXT:   DB   "HELLO FROM TONEMAK",0Dh
