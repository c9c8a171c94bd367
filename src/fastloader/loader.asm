; Tonemak fast loader for the MZ-80K, MZ-80A and MZ-700
;
; The monitor loads this code as an ordinary machine-code file and jumps to its first byte.
; It starts the motor again, reads the program from the rest of the tape in a faster
; encoding of its own, puts it in place, stops the motor and jumps to the program's start.
; When a block's sum does not match, it stops the motor, writes LOAD ERROR on the top line
; of the screen and goes back to the monitor's command loop, so that the user can rewind.
;
; The signal. Every symbol is one whole cycle of the input, measured from a rising edge of
; the comparator's output to the next: a whole cycle does not depend on where the
; comparator's threshold sits, nor on which way round the signal comes. Four lengths, evenly
; spaced, carry two bits each, the shortest 00 and the longest 11; a byte is four symbols,
; the first its top two bits. How long the lengths are is measured on the tape, not known
; in advance, so that speed errors and the CPU's clock cancel out:
;
;   leader       5,000 of the shortest cycle (the loader locks on and measures them)
;   calibration  192 of the longest cycle (measured too; the thresholds lie between)
;   blocks       each: 6 shortest cycles (filler), 1 longest (sync), the block's bytes and
;                two check bytes, the 16-bit sum of its bytes, high byte first
;
; The first block holds LoadAdr, Size and ExecAdr, low bytes first. The program follows in
; blocks of 254 bytes, the last one shorter. Every byte of a block, its check bytes too, is
; stored at the next address: the check bytes of one block lie where the next block's first
; two bytes go and are overwritten by them; those of the last block lie just after the
; program, where the writer keeps two bytes free.
;
; Timing. The count of a cycle is the number of 27-T-state turns of the polling loops. What
; the loader does after a rising edge before it polls again (P, in T-states), less 27 times
; the count it starts from (C0), is the same on every path that decodes data:
;     K = P - 27 x C0 = 67 T-states.
; The calibration loop spends 96 T-states between cycles and counts from 0, K = 96: 29
; T-states more, so its sums, of CALN cycles each, are raised by CALN x 29 / 27 before the
; thresholds are set. The T-states of every instruction on a timed path are given beside it.
;
; Machine constants (MZ-700 Owner's Manual: memory map, 8255 port C, display codes; the
; MZ-80K and MZ-80A have the same 8255 at the same addresses and the same display codes).

PPI_PORTC       EQU     0E002h          ; 8255 port C: read bit 5 tape in, bit 4 motor sense
PPI_CTRL        EQU     0E003h          ; 8255 control: bit set/reset of port C's outputs
TAPE_IN         EQU     20h             ; port C bit 5: the cassette input
MOTOR_SENSE     EQU     4               ; port C bit 4 (as a bit number): the motor runs
PC3_LOW         EQU     06h             ; bit set/reset word: port C bit 3 to 0
PC3_HIGH        EQU     07h             ; the same, bit 3 to 1: each rising edge toggles motor
VRAM            EQU     0D000h          ; video RAM: the top line's first character
MONITOR_LOOP    EQU     00ADh           ; the MZ-700 monitor's command loop; set per machine

; The loader's own figures.
MINCNT          EQU     4               ; a leader cycle counts more (2 MHz, 5 % fast: 7.6)
MAXCNT          EQU     48              ; and less (3.58 MHz, 22,050 set, 5 % slow: 22)
LOCKN           EQU     32              ; cycles that must agree before the leader is taken
CALN            EQU     64              ; cycles summed for each length
CORR            EQU     (CALN*29+13)/27 ; the calibration loop's 29 T-states, summed
BLKDATA         EQU     254             ; program bytes a block (with its two check bytes, 256)
OP_JR_NC        EQU     30h             ; the two forms of CALSUM's exit test
OP_JR_C         EQU     38h
OP_RET_NZ       EQU     0C0h            ; the two forms of MOTOR's test
OP_RET_Z        EQU     0C8h

                ORG     BASE            ; 0; the writer moves it to where it goes

; START: the entry. The monitor jumps here with its stack in place.
START:          JR      ENTRY
MONRET:         DEFW    MONITOR_LOOP    ; where a failed load goes; written for the machine

ENTRY:          LD      A,I             ; P/V = IFF2: whether interrupts were on
                DI                      ; nothing may take time from the polling loops
                PUSH    AF              ; for LEAVE
                CALL    MOTON

; SEEK: lock onto the leader: a cycle of a plausible count c, then LOCKN more within a
; quarter of it either way. A cycle of c + c/2 or more belongs to the calibration run.
; Entry: none. Exit: to BATCH, B = TAPE_IN, DE = PPI_PORTC. Destroys A, C, HL, B'.
SEEK:           LD      B,TAPE_IN
                LD      DE,PPI_PORTC
                LD      HL,0
                LD      (SUM0),HL       ; no batch of the leader summed yet
SEEK1:          CALL    MEAS
                LD      A,C
                CP      MINCNT
                JR      C,SEEK1
                CP      MAXCNT
                JR      NC,SEEK1
                SRL     A
                SRL     A
                LD      H,A             ; H = c / 4
                LD      A,C
                SUB     H
                LD      L,A             ; L = c - c/4, the least count taken
                LD      A,C
                ADD     A,H
                LD      H,A             ; H = c + c/4, the first count refused
                LD      A,C
                SRL     A
                ADD     A,C
                LD      (LONGT+1),A     ; c + c/2
                EXX
                LD      B,LOCKN
                EXX
                CALL    MEAS            ; short by the work above: let it go
SEEK2:          CALL    MEAS
                LD      A,C
                CP      L
                JR      C,SEEK1
                CP      H
                JR      NC,SEEK1
                EXX
                DEC     B
                EXX
                JR      NZ,SEEK2

; BATCH: sum the leader in batches of CALN, keeping the last whole one, until a long cycle
; starts the calibration run: the sum kept is of the cycles just before it. Each batch sets
; the long count again, from its mean. Then let CALN long cycles go and sum CALN more.
; Entry: B, DE as SEEK leaves them. Exit: to CALC, HL = the long cycles' sum.
                LD      A,OP_JR_NC
                LD      (CSTEST),A
BATCH:          CALL    CALSUM
                LD      (SUM0),HL
                ADD     HL,HL
                ADD     HL,HL           ; H = the batch's mean count
                LD      A,H
                SRL     A
                ADD     A,H
                LD      (LONGT+1),A     ; the long count from the mean, not from one cycle
                JR      BATCH

GOTLONG:        LD      HL,(SUM0)
                LD      A,H
                OR      L
                JR      Z,SEEK          ; no whole batch: the leader was too short
                LD      A,OP_JR_C
                LD      (CSTEST),A
                CALL    CALSUM          ; let them go: the tape settles after the change
                CALL    CALSUM
                JR      CALC

; CALSUM: the sum of the counts of CALN cycles, after one let go, while each stays on its
; side of the long count: below it (CSTEST is JR NC, the leader) or not below it (JR C,
; the calibration run).
; 96 T-states from a rising edge seen in MEAS to MEAS polling again, counting from 0.
; Entry: B = TAPE_IN, DE = PPI_PORTC. Exit: HL = the sum; a cycle on the other side leaves
; the caller behind, for GOTLONG after the leader, for SEEK after the run.
; Destroys A, C, B'.
CALSUM:         LD      HL,0
                EXX
                LD      B,CALN
                EXX
                CALL    MEAS            ; short by the caller's work: let it go
                EX      (SP),HL         ; 19  then as long as the loop's own work
                EX      (SP),HL         ; 19
                INC     HL              ; 6
                DEC     HL              ; 6
                NOP                     ; 4
                NOP                     ; 4
                NOP                     ; 4   10+62+17+7 = 96
CS1:            CALL    MEAS            ; 17 (+7 for LD C,0 in MEAS; its RET 10)
                LD      A,C             ; 4
LONGT:          CP      0               ; 7   the long count, set by SEEK
CSTEST:         JR      NC,CSOUT        ; 7   not taken
                ADD     A,L             ; 4   HL = HL + A
                LD      L,A             ; 4
                ADC     A,H             ; 4
                SUB     L               ; 4
                LD      H,A             ; 4
                EXX                     ; 4
                DEC     B               ; 4
                EXX                     ; 4
                JR      NZ,CS1          ; 12  10+4+7+7+20+12+12+17+7 = 96
                RET
CSOUT:          POP     HL              ; the caller's return
                LD      A,(CSTEST)
                CP      OP_JR_NC
                JR      Z,GOTLONG
                JP      SEEK

; CALC: the three thresholds, in counts as the data loop counts, and the table of symbols
; by count. With S0 and S3 the two sums, raised by CORR, and D = S3 - S0 (D/6 taken as
; D/8 + D/32 + D/128 + D/512, 0.4 % short), a count reaches a threshold when it lies above
; the midpoint m between two lengths, so each threshold is floor(m) + 1:
;   T1 = (S0 + D/6 + 64) / 64,  T2 = (S0 + S3 + 128) / 128,  T3 = (S3 - D/6 + 64) / 64.
; The table at page TABPG gives the symbol of every count 0 to 255: 0 below T1, 1 below T2,
; 2 below T3, else 3. About 8,000 T-states, inside the calibration run.
; Entry: HL = the long cycles' sum, SUM0 the leader's. Exit: to WAITB with the header
; block's registers set. Destroys every register.
CALC:           LD      BC,CORR
                ADD     HL,BC
                LD      (SUM3),HL
                LD      HL,(SUM0)
                ADD     HL,BC
                LD      (SUM0),HL
                EX      DE,HL           ; DE = S0
                LD      HL,(SUM3)
                OR      A
                SBC     HL,DE           ; HL = D
                JP      C,SEEK
                LD      B,H
                LD      C,L
                SRL     B
                RR      C               ; BC = D/2
                LD      HL,0
                LD      A,4
CALC1:          SRL     B
                RR      C
                SRL     B
                RR      C
                ADD     HL,BC           ; + D/8, D/32, D/128, D/512
                DEC     A
                JR      NZ,CALC1
                PUSH    HL
                ADD     HL,DE           ; S0 + D/6
                LD      BC,64
                ADD     HL,BC
                ADD     HL,HL
                ADD     HL,HL
                LD      A,H
                LD      (T1V),A
                POP     DE              ; DE = D/6
                LD      HL,(SUM3)
                OR      A
                SBC     HL,DE           ; S3 - D/6
                ADD     HL,BC
                ADD     HL,HL
                ADD     HL,HL
                LD      A,H
                LD      (T3V),A
                LD      HL,(SUM0)
                LD      DE,(SUM3)
                ADD     HL,DE
                ADD     HL,BC
                ADD     HL,BC
                ADD     HL,HL
                LD      A,H
                LD      (T2V),A
                LD      (SYNC1+1),A
                LD      (SYNC2+1),A
                ; the thresholds must rise: T1 >= 1, T1 < T2 < T3
                LD      HL,T1V
                LD      A,(HL)
                OR      A
                JP      Z,SEEK
                INC     HL
                CP      (HL)
                JP      NC,SEEK
                LD      A,(HL)
                INC     HL
                CP      (HL)
                JP      NC,SEEK
                ; runs of 0, 1 and 2 up to each threshold, then 3 to the end of the page
TABPG1:         LD      H,0             ; the table's page, written with the loader
                LD      L,0
                LD      DE,T1V
                LD      C,0             ; the count the run starts at
                XOR     A               ; the symbol
FILL1:          PUSH    AF
                LD      A,(DE)
                SUB     C
                LD      B,A             ; the run's length, at least 1
                LD      A,(DE)
                LD      C,A
                INC     DE
                POP     AF
FILL2:          LD      (HL),A
                INC     L
                DJNZ    FILL2
                INC     A
                CP      3
                JR      NZ,FILL1
FILL3:          LD      (HL),A
                INC     L
                JR      NZ,FILL3
                XOR     A               ; the header block: 6 bytes and 2 check bytes
                LD      (PHASE),A
                LD      HL,HDRBUF
                LD      A,8
                JP      NEWBLK

; MEAS: one whole cycle: wait while the input is high, then while it is low.
; Entry: B = TAPE_IN, DE = PPI_PORTC. Exit: C = turns of the two loops, 27 T-states each,
; at the rising edge. Destroys A.
MEAS:           LD      C,0             ; 7
MEASH:          INC     C               ; 4
                LD      A,(DE)          ; 7
                AND     B               ; 4
                JR      NZ,MEASH        ; 12 / 7   27 a turn while high
MEASL:          INC     C               ; 4
                LD      A,(DE)          ; 7
                AND     B               ; 4
                JR      Z,MEASL         ; 12 / 7   27 a turn while low
                RET                     ; 10

; NEWBLK: set the alternate registers for a block and find its start: let the cycle under
; way go (the loader was busy with the block before), then long cycles (the calibration
; run, after CALC), then the filler's short ones, then the sync cycle, which ends where the
; block's first symbol starts. 67 T-states from the sync's rising edge to SLOT polling,
; counting from 0: K = 67.
; Entry: HL where the block goes, A its byte count with the check bytes (0 for 256).
; Exit: to SLOT. Destroys A, BC, DE, HL and the alternate set.
NEWBLK:         PUSH    HL
                EXX
                POP     HL              ; HL' = where the bytes go
                LD      B,A
                LD      DE,0            ; DE' = the block's sum
                LD      C,1             ; C' = the marker bit, no symbol yet
                EXX
                LD      B,TAPE_IN
                LD      DE,PPI_PORTC
TABPG2:         LD      H,0             ; the table's page, written with the loader
                CALL    MEAS
WB1:            CALL    MEAS
                LD      A,C
SYNC1:          CP      0               ; T2
                JR      NC,WB1
WB2:            CALL    MEAS            ; (its RET 10)
                LD      A,C             ; 4
SYNC2:          CP      0               ; 7   T2
                JR      C,WB2           ; 7   not taken: the sync
                NOP                     ; 4
                NOP                     ; 4
                LD      L,0             ; 7
                LD      L,0             ; 7
                LD      C,0             ; 7
                JP      SLOT            ; 10  10+4+7+7+8+14+7+10 = 67

; SLOT: one symbol: wait while the input is high, then while it is low, counting C; the
; table gives the symbol, shifted into C' behind a marker bit. When the marker leaves C'
; the byte is whole: stored at HL', added to the block's sum DE', B' counted down.
; A symbol takes 67 T-states and counts from 0 (K = 67); a byte's last one 148 and counts
; from 3 (K = 148 - 81 = 67).
; Registers: B = TAPE_IN, DE = PPI_PORTC, H = the table's page, C = the count.
SLOT:           INC     C               ; 4
                LD      A,(DE)          ; 7
                AND     B               ; 4
                JR      NZ,SLOT         ; 12 / 7
SLOTL:          INC     C               ; 4
                LD      A,(DE)          ; 7
                AND     B               ; 4
                JR      Z,SLOTL         ; 12 / 7
                LD      L,C             ; 4
                LD      A,(HL)          ; 7   the symbol
                EXX                     ; 4
                SLA     C               ; 8
                SLA     C               ; 8   carry: the marker bit is out
                JR      C,BYTE          ; 7 / 12
                OR      C               ; 4
                LD      C,A             ; 4
                EXX                     ; 4
                LD      C,0             ; 7
                JP      SLOT            ; 10  4+7+4+8+8+7+4+4+4+7+10 = 67
BYTE:           OR      C               ; 4   (43 so far) A = the byte
                LD      (HL),A          ; 7
                INC     HL              ; 6
                ADD     A,E             ; 4   DE' = DE' + A
                LD      E,A             ; 4
                ADC     A,D             ; 4
                SUB     E               ; 4
                LD      D,A             ; 4
                LD      C,1             ; 7   the marker for the next byte
                DEC     B               ; 4
                EXX                     ; 4
                JR      Z,BLKEND        ; 7   not taken
                NOP                     ; 4
                NOP                     ; 4
                NOP                     ; 4
                NOP                     ; 4
                NOP                     ; 4
                LD      A,I             ; 9   time only
                LD      C,3             ; 7
                JP      SLOT            ; 10  43+4+7+6+20+7+4+4+7+20+9+7+10 = 148

; BLKEND: a block's bytes are in. Take its two check bytes (the last two stored) out of the
; sum and compare; HL' back at them, where the next block's bytes go. The first block says
; where the program goes. Then the next block, or the end.
; Entry: as BYTE leaves them. Exit: to NEWBLK, DONE or FAIL.
BLKEND:         EXX
                DEC     HL
                LD      C,(HL)          ; the low check byte
                DEC     HL
                LD      B,(HL)          ; the high one
                PUSH    HL
                EX      DE,HL           ; HL = the sum, the check bytes in it
                LD      D,0
                LD      E,C
                OR      A
                SBC     HL,DE
                LD      E,B
                SBC     HL,DE           ; the sum of the block's own bytes
                SBC     HL,BC           ; 0 when it matches
                POP     HL
                JR      NZ,FAIL
                EXX
                LD      A,(PHASE)
                OR      A
                JR      NZ,NEXTBLK
                INC     A
                LD      (PHASE),A
                LD      HL,(HDRBUF+2)
                LD      (REMAIN),HL     ; Size
                LD      HL,(HDRBUF+4)
                LD      (EXECAD),HL     ; ExecAdr
                LD      HL,(HDRBUF)     ; LoadAdr
                JR      NEXTBLK1
NEXTBLK:        EXX
                PUSH    HL              ; where the next block goes
                EXX
                POP     HL
NEXTBLK1:       LD      (DEST),HL
                LD      HL,(REMAIN)
                LD      A,H
                OR      L
                JR      Z,DONE
                LD      BC,BLKDATA
                OR      A
                SBC     HL,BC
                JR      NC,NB1
                ADD     HL,BC
                LD      A,L             ; a last block of fewer than BLKDATA bytes
                LD      HL,0
                JR      NB2
NB1:            LD      A,BLKDATA
NB2:            LD      (REMAIN),HL
                ADD     A,2             ; 256 gives 0, which DEC B takes for 256
                LD      HL,(DEST)
                JP      NEWBLK

; DONE: the program is in place: the motor stopped, interrupts as they were, to ExecAdr.
DONE:           LD      HL,(EXECAD)
                JR      LEAVE

; FAIL: a block's sum did not match. The message on the top line, the motor stopped,
; interrupts as they were, back to the monitor.
FAIL:           LD      HL,MESSAGE
                LD      DE,VRAM
                LD      BC,MESSAGE_END-MESSAGE
                LDIR
                LD      HL,(MONRET)
LEAVE:          PUSH    HL
                CALL    MOTOFF
                POP     HL
                POP     AF              ; as ENTRY found them
                JP      PO,LEAVE1
                EI
LEAVE1:         JP      (HL)

; MOTON, MOTOFF: start or stop the motor unless it already is so: up to ten rising edges of
; port C bit 3, each followed by a wait for the sense bit, which the test at MOTTEST reads
; (RET NZ: the motor runs; RET Z: it stands).
; Entry: none. Exit: the motor as asked, or ten tries made. Destroys A, B, HL.
MOTON:          LD      A,OP_RET_NZ
                JR      MOTOR
MOTOFF:         LD      A,OP_RET_Z
MOTOR:          LD      (MOTTEST),A
                LD      B,10
MOT1:           LD      HL,PPI_PORTC
                BIT     MOTOR_SENSE,(HL)
MOTTEST:        RET     NZ
                LD      HL,PPI_CTRL
                LD      (HL),PC3_LOW
                LD      (HL),PC3_HIGH   ; the rising edge: the motor toggles
                LD      HL,3000         ; 3,000 x 26 T-states, 39 ms at 2 MHz, to follow
MOT2:           DEC     HL              ; 6
                LD      A,H             ; 4
                OR      L               ; 4
                JR      NZ,MOT2         ; 12
                DJNZ    MOT1
                RET

; LOAD ERROR in display codes (A to Z are 01h to 1Ah, the space 00h).
MESSAGE:        DEFB    'L'-40h,'O'-40h,'A'-40h,'D'-40h,0
                DEFB    'E'-40h,'R'-40h,'R'-40h,'O'-40h,'R'-40h
MESSAGE_END:
CODE_END:

; Working storage after the code, not on tape.
HDRBUF          EQU     CODE_END        ; 8: LoadAdr, Size, ExecAdr, the check bytes
REMAIN          EQU     CODE_END+8      ; program bytes not yet given a block
EXECAD          EQU     CODE_END+10
DEST            EQU     CODE_END+12     ; where the next block goes
SUM0            EQU     CODE_END+14     ; the leader's sum
SUM3            EQU     CODE_END+16     ; the calibration run's sum
T1V             EQU     CODE_END+18     ; the three thresholds, in this order
T2V             EQU     CODE_END+19
T3V             EQU     CODE_END+20
PHASE           EQU     CODE_END+21     ; 0 while the header block is read
WORK_END        EQU     CODE_END+22
