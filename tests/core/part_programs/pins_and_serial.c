/*
 * External interrupt 0 on falling edges of P3.2, counted; the serial
 * interrupt taken for TI, which the main program sets ten times, each time
 * waiting for the handler to clear it. Then writes 0xA5 to P1 and idles with
 * the interrupts on.
 */
#include <8051.h>

#define DONE 0xA5

__data __at(0x78) volatile unsigned char edges;
__data __at(0x79) volatile unsigned char sent;

void FallingEdge(void) __interrupt(0)
{
    ++edges;
}

void Serial(void) __interrupt(4)
{
    if (TI) {
        TI = 0;
        ++sent;
    }
}

void main(void)
{
    unsigned char i;
    IT0 = 1;
    EX0 = 1;
    ES = 1;
    EA = 1;
    for (i = 0; i < 10; ++i) {
        TI = 1;
        while (TI)
            ;
    }
    P1 = DONE;
    for (;;)
        ;
}
