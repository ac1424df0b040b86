; Test firmware: while the bell button (P1.7) is held low, the speaker pin
; (P1.2) toggles every 1,100 steps, a square wave of 2,200 steps: 100
; samples at 22 steps a sample, 441 Hz. Released, the pin stays high.
        .module tone
        .area   TONE (ABS,CODE)
        .org    0x0000

SPEAKER = 0x92                  ; bit address of P1.2
BUTTON  = 0x97                  ; bit address of P1.7

start:  setb    SPEAKER
        jb      BUTTON, start   ; released: keep silent
tone:   cpl     SPEAKER         ; one half period is 1,100 steps:
        nop                     ;   cpl, nop, mov, jnb       4
        mov     r6, #8          ;   8 x (mov + 135 djnz + djnz) 1,096
outer:  mov     r7, #135
inner:  djnz    r7, inner
        djnz    r6, outer
        jnb     BUTTON, tone
        sjmp    start
