/*
 * Melody doorbell for an AT89C2051-class MCS-51 part.
 *
 * Idles with the speaker pin P1.2 high until the bell button pulls P1.7 to 0,
 * then plays the melody table once and waits for the button to be released
 * and pressed again.
 *
 * The melody table (midi.txt) holds one byte per note or rest: bits 7-5 the
 * length in units, bits 4-0 the note index (0 a rest, n the note whose half
 * period is entry n of tab_note.txt, in tens of timer counts), 0xff the end.
 *
 * Timing is polled: vardek's designed machine takes no interrupts, and both
 * timers count once per instruction (970,200 counts a second).
 * doorbell_at89c2051.c plays the same tables on the AT89C2051 itself.
 *   timer 0, mode 1: one overflow per half period of the tone;
 *   timer 1, mode 2: one overflow every 225 counts, 539 of them make a unit
 *                    of 121,275 counts, 125 ms (a sixteenth at 120 a minute).
 *
 * Build: sdcc -mmcs51 --iram-size 128 --code-size 2048 doorbell.c
 * The start-up code clears internal RAM through @R0 from the top of the given
 * size down; an indirect address of 0x80 or more reaches the SFR bytes here,
 * so a larger --iram-size would wipe SP, P1 and the timers before main.
 */
#include <8051.h>

#define SPEAKER P1_2
#define BUTTON P1_7 /* reads 0 while the bell button is held */

#define MELODY_END 0xff
#define UNIT_TICK_COUNTS 225
#define TICKS_PER_UNIT 539 /* 539 x 225 = 121,275 counts = 125 ms */

/*
 * Steps during which timer 0 stands still while AdvanceTone adds the reload
 * value: CLR TR0 and the six instructions before SETB TR0.
 */
#define FROZEN_STEPS 7

/* Entry n (counting from 1) is the half period of note index n, in tens of
 * counts; the leading 0 stands for index 0, the rest. */
#define end /* the table's closing word */
static __code const unsigned char halfPeriodTens[] = {
    0,
#include "tab_note.txt"
};
#undef end

static __code const unsigned char melody[] = {
#include "midi.txt"
};

/* Added to timer 0 at each overflow: 65,536 - (half period - FROZEN_STEPS). */
static unsigned char reloadLow;
static unsigned char reloadHigh;

/*
 * Starts the next half period from the overflow that just happened, not from
 * now: adding to the running count absorbs however late the poll saw TF0,
 * and the frozen steps are part of the reload value.
 */
static void AdvanceTone(void) __naked
{
    __asm
        clr   _TR0
        mov   a,_TL0
        add   a,_reloadLow
        mov   _TL0,a
        mov   a,_TH0
        addc  a,_reloadHigh
        mov   _TH0,a
        setb  _TR0
        ret
    __endasm;
}

static void StartTone(unsigned char tens)
{
    unsigned int reload = (unsigned int)(FROZEN_STEPS - (unsigned int)tens * 10u);
    reloadLow = (unsigned char)reload;
    reloadHigh = (unsigned char)(reload >> 8);
    TL0 = reloadLow;
    TH0 = reloadHigh;
    TF0 = 0;
    TR0 = 1;
    SPEAKER = !SPEAKER; /* the tone's first edge marks the start of the note */
}

/* Sounds one entry for `units` units; tens == 0 is a rest. The unit clock
 * (timer 1) runs on between entries, so the melody keeps its beat. */
static void PlayEntry(unsigned char units, unsigned char tens)
{
    unsigned int ticksLeft = units * TICKS_PER_UNIT;

    if (tens != 0)
        StartTone(tens);
    else
        SPEAKER = 1;
    while (ticksLeft != 0) {
        if (TF0) {
            SPEAKER = !SPEAKER;
            TF0 = 0;
            AdvanceTone();
        }
        if (TF1) {
            TF1 = 0;
            --ticksLeft;
        }
    }
    TR0 = 0;
}

static void PlayMelody(void)
{
    __code const unsigned char *entry = melody;

    TL1 = TH1;
    TF1 = 0;
    TR1 = 1;
    for (; *entry != MELODY_END; ++entry)
        PlayEntry(*entry >> 5, halfPeriodTens[*entry & 0x1f]);
    TR1 = 0;
    SPEAKER = 1;
}

void main(void)
{
    SPEAKER = 1;
    TMOD = 0x21; /* timer 1 mode 2 (8-bit reload), timer 0 mode 1 (16-bit) */
    TH1 = (unsigned char)(256 - UNIT_TICK_COUNTS);
    for (;;) {
        while (BUTTON)
            ;
        PlayMelody();
        while (!BUTTON)
            ;
    }
}
