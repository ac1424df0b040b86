/*
 * Melody doorbell for the AT89C2051 itself, with a 12 MHz crystal: the same
 * melody and note tables as doorbell.c, the same tune at the same pitch,
 * timed by machine cycles and interrupts instead of polled steps
 * (part_melody.h).
 *
 * Waits with the speaker pin P1.2 high until the bell button pulls P1.7 to 0,
 * then plays the melody table once and waits for the button to be released
 * and pressed again. It never sleeps: it polls the button, and runs on
 * between the timers' interrupts while a note sounds.
 *
 * Build: sdcc -mmcs51 --iram-size 128 --code-size 2048 doorbell_at89c2051.c
 */
#define WAIT_FOR_BEAT()
#include "part_melody.h"

#define BUTTON P1_7 /* reads 0 while the bell button is held */

void main(void)
{
    StartPlayer();
    for (;;) {
        while (BUTTON)
            ;
        PlayMelody();
        while (!BUTTON)
            ;
    }
}
