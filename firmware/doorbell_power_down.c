/*
 * Battery melody doorbell for the AT89C2051 with a 12 MHz crystal: the bell
 * button is wired to RST, and between rings the part sleeps in power-down,
 * where it draws least and only a reset wakes it.
 *
 * A press holds the chip in reset; its release starts the firmware at
 * 0x0000 with internal RAM as it was, and the firmware plays the melody
 * (part_melody.h), idling between the timers' interrupts while a note
 * sounds, then counts the ring and powers down with the speaker pin P1.2
 * high. At power-on internal RAM holds no mark, the start-up code clears it
 * as usual, and the firmware powers down at once without ringing.
 *
 * The count of rings since power-on, `rings`, lives in internal RAM: a
 * press's reset keeps it, and so does a press during the melody, which
 * starts the melody again.
 *
 * Build: sdcc -mmcs51 --iram-size 128 --code-size 2048 doorbell_power_down.c
 */
#define WAIT_FOR_BEAT() (PCON |= IDL)
#include "part_melody.h"

#define WARM_MARK 0x5aa5u

/* Set once the firmware has run since power-on; a reset keeps it. RAM
 * that powers on holding chance bytes holds it once in 65,536 times. */
static volatile unsigned int warmMark;
unsigned int rings;

/*
 * Called by SDCC's start-up code before it clears internal RAM and sets
 * the initialised variables: a nonzero answer skips both, so that a reset
 * by the button keeps the ring count.
 */
unsigned char _sdcc_external_startup(void)
{
    return warmMark == WARM_MARK;
}

static void PowerDown(void)
{
    for (;;)
        PCON |= PD; /* only a reset ends it */
}

void main(void)
{
    if (warmMark != WARM_MARK) {
        rings = 0;
        warmMark = WARM_MARK;
        PowerDown();
    }
    StartPlayer();
    PlayMelody();
    ++rings;
    PowerDown();
}
