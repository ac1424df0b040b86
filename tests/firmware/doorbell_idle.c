/*
 * A doorbell for the AT89C2051 that rests in idle: the bell button on INT0
 * (P3.2, falling edge) wakes it, it plays the melody (part_melody.h),
 * idling between the timers' interrupts while a note sounds, and with the
 * timers stopped it idles until the next press.
 */
#define WAIT_FOR_BEAT() (PCON |= IDL)
#include "part_melody.h"

static volatile __bit pressed;

void Press(void) __interrupt(0)
{
    pressed = 1;
}

void main(void)
{
    StartPlayer();
    IT0 = 1;
    EX0 = 1;
    for (;;) {
        while (!pressed)
            PCON |= IDL;
        PlayMelody();
        pressed = 0;
    }
}
