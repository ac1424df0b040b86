/*
 * printf through a polled putchar at 9600 baud from an 11.0592 MHz crystal:
 * timer 1 in mode 2 with TH1 = 0xFD, the port in mode 1. Writes 0xA5 to P1
 * when the text is out, then idles.
 */
#include <8051.h>
#include <stdio.h>

#define DONE 0xA5

int putchar(int c)
{
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
    return c;
}

void main(void)
{
    TMOD = 0x20;
    TH1 = 0xFD;
    TL1 = 0xFD;
    SCON = 0x50;
    TR1 = 1;
    printf_tiny("ding %u dong\n", 2051);
    P1 = DONE;
    for (;;)
        ;
}
