/*
 * Counts 50 overflows of timer 0 (mode 1, 65,536 machine cycles each) in its
 * interrupt handler, then stops and writes 0xA5 to P1.
 */
#include <8051.h>

#define DONE 0xA5

__data __at(0x78) volatile unsigned char overflows;

void TimerOverflow(void) __interrupt(1)
{
    ++overflows;
}

void main(void)
{
    TMOD = 0x01;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    while (overflows != 50)
        ;
    TR0 = 0;
    EA = 0;
    P1 = DONE;
    for (;;)
        ;
}
