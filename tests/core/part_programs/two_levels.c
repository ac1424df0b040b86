/*
 * Two priority levels: timer 0 (mode 2, every 250 machine cycles) at the low
 * level with a long handler, timer 1 (mode 1, reloaded for 1,000 cycles) at
 * the high level. Counts the beats of timer 1 that came in the middle of a
 * tick; after 20 beats it stops and writes 0xA5 to P1.
 */
#include <8051.h>

#define DONE 0xA5
#define BEAT_CYCLES 1000

__data __at(0x78) volatile unsigned char ticks;
__data __at(0x79) volatile unsigned char beats;
__data __at(0x7A) volatile unsigned char preempted;
__data __at(0x7B) volatile unsigned char inTick;

void Tick(void) __interrupt(1)
{
    unsigned char n;
    inTick = 1;
    for (n = 0; n < 30; ++n)
        ;
    inTick = 0;
    ++ticks;
}

void Beat(void) __interrupt(3)
{
    TH1 = (unsigned char)((65536 - BEAT_CYCLES) >> 8);
    TL1 = (unsigned char)(65536 - BEAT_CYCLES);
    if (inTick)
        ++preempted;
    ++beats;
}

void main(void)
{
    TMOD = 0x12; /* timer 1 mode 1, timer 0 mode 2 */
    TH0 = 256 - 250;
    TL0 = 256 - 250;
    TH1 = (unsigned char)((65536 - BEAT_CYCLES) >> 8);
    TL1 = (unsigned char)(65536 - BEAT_CYCLES);
    PT1 = 1;
    ET0 = 1;
    ET1 = 1;
    EA = 1;
    TR0 = 1;
    TR1 = 1;
    while (beats < 20)
        ;
    EA = 0;
    TR0 = 0;
    TR1 = 0;
    P1 = DONE;
    for (;;)
        ;
}
