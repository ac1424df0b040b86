/*
 * The melody player of the AT89C2051 doorbells, with a 12 MHz crystal:
 * doorbell_at89c2051.c and doorbell_power_down.c include it. It plays the
 * melody table (midi.txt) with the note table (tab_note.txt), timed by
 * machine cycles and interrupts.
 *
 * The melody table holds one byte per note or rest: bits 7-5 the length in
 * units, bits 4-0 the note index (0 a rest, n the note whose half period is
 * entry n of tab_note.txt, in tens of counts of 970,200 a second), 0xff the
 * end.
 *
 * One machine cycle is 12 crystal periods, 1 us at 12 MHz:
 *   timer 0, mode 1, high-level interrupt: one overflow per half period of
 *                    the tone; the handler flips the speaker and adds the
 *                    reload value. At the high level no other handler
 *                    holds it up, so each edge comes within a few cycles
 *                    of its overflow;
 *   timer 1, mode 2, low-level interrupt: one overflow every 250 cycles, 500
 *                    of them a unit of 125 ms (a sixteenth at 120 a minute).
 *
 * The including firmware defines WAIT_FOR_BEAT(), what the player does
 * while a note sounds (nothing, or idle until the next interrupt), and
 * calls StartPlayer() once before PlayMelody().
 */
#include <8051.h>

#define SPEAKER P1_2

#define MELODY_END 0xff
#define BEAT_CYCLES 250
#define BEATS_PER_UNIT 500 /* 500 x 250 cycles = 125 ms at 12 MHz */

/*
 * Cycles during which timer 0 stands still while the handler adds the
 * reload value: CLR TR0 and the six instructions before SETB TR0.
 */
#define FROZEN_CYCLES 7

/* Entry n (counting from 1) is the half period of note index n, in tens of
 * counts of the designed machine; the leading 0 stands for index 0, the
 * rest. */
#define end /* the table's closing word */
static __code const unsigned char halfPeriodTens[] = {
    0,
#include "tab_note.txt"
};
#undef end

static __code const unsigned char melody[] = {
#include "midi.txt"
};

/* Added to timer 0 at each overflow: 65,536 - (half period - FROZEN_CYCLES). */
static unsigned char reloadLow;
static unsigned char reloadHigh;

/* Beats still to come in the entry that sounds. The handler counts on past
 * its end, so the beats that pass while the next entry is set up go below
 * zero and count against that entry: the melody keeps its beat. */
static volatile int beatsLeft;
static volatile __bit entryDone;

/*
 * A half period of the tone has passed: flip the speaker and start the next
 * one from the overflow that just happened, not from now, so that however
 * late the handler runs the period stays exact.
 */
void ToneEdge(void) __interrupt(1) __naked
{
    __asm
        push  acc
        push  psw
        cpl   _P1_2
        clr   _TR0
        mov   a,_TL0
        add   a,_reloadLow
        mov   _TL0,a
        mov   a,_TH0
        addc  a,_reloadHigh
        mov   _TH0,a
        setb  _TR0
        pop   psw
        pop   acc
        reti
    __endasm;
}

/* The unit clock: counts the beats of the entry that sounds. */
void Beat(void) __interrupt(3)
{
    if (--beatsLeft == 0)
        entryDone = 1;
}

/*
 * The half period of entry `tens` in machine cycles of a 12 MHz crystal:
 * tens x 10 x 1,000,000 / 970,200 = tens x 10.30715, as tens x 10 plus
 * tens x 79 / 256 (10.30859, 0.014 % high).
 */
static unsigned int HalfPeriodCycles(unsigned char tens)
{
    return (unsigned int)tens * 10u + (((unsigned int)tens * 79u + 128u) >> 8);
}

static void StartTone(unsigned char tens)
{
    unsigned int reload = (unsigned int)(FROZEN_CYCLES - HalfPeriodCycles(tens));
    reloadLow = (unsigned char)reload;
    reloadHigh = (unsigned char)(reload >> 8);
    TL0 = reloadLow;
    TH0 = reloadHigh;
    TF0 = 0;
    TR0 = 1;
    SPEAKER = !SPEAKER; /* the tone's first edge marks the start of the note */
}

static void StopTone(void)
{
    ET0 = 0;
    TR0 = 0;
    TF0 = 0;
    ET0 = 1;
}

/* Sounds one entry for `units` units; tens == 0 is a rest. The unit clock
 * (timer 1) runs on between entries, so the melody keeps its beat. */
static void PlayEntry(unsigned char units, unsigned char tens)
{
    if (tens != 0)
        StartTone(tens);
    else
        SPEAKER = 1;
    ET1 = 0;
    beatsLeft += units * BEATS_PER_UNIT;
    entryDone = beatsLeft <= 0;
    ET1 = 1;
    while (!entryDone)
        WAIT_FOR_BEAT();
    StopTone();
}

static void PlayMelody(void)
{
    __code const unsigned char *entry = melody;

    TL1 = TH1;
    TF1 = 0;
    beatsLeft = 0;
    TR1 = 1;
    for (; *entry != MELODY_END; ++entry)
        PlayEntry(*entry >> 5, halfPeriodTens[*entry & 0x1f]);
    TR1 = 0;
    SPEAKER = 1;
}

/* Timer 1 beats, timer 0 sounds the tone at the high level; both interrupt. */
static void StartPlayer(void)
{
    SPEAKER = 1;
    TMOD = 0x21; /* timer 1 mode 2 (8-bit reload), timer 0 mode 1 (16-bit) */
    TH1 = (unsigned char)(256 - BEAT_CYCLES);
    PT0 = 1;
    ET0 = 1;
    ET1 = 1;
    EA = 1;
}
