/*
 * The power-down doorbell's ring count: the bell button is wired to RST, so
 * each press resets the part, whose RAM keeps the count. At each start it
 * counts one ring (none at the first power-on, when the mark is not yet in
 * RAM), says "ring N" at 9600 baud (11.0592 MHz crystal) and powers down
 * until the next reset. The startup code leaves RAM as it is.
 */
#include "uart_9600.h"

#define MARK 0x5A

__data __at(0x70) volatile unsigned char mark;
__data __at(0x71) volatile unsigned char rings;

/* Nonzero: SDCC's startup code neither clears RAM nor initialises data. */
unsigned char _sdcc_external_startup(void)
{
    return 1;
}

static void Send(unsigned char c)
{
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
}

void main(void)
{
    if (mark != MARK) {
        mark = MARK;
        rings = 0;
    } else {
        ++rings;
    }
    StartUart9600();
    Send('r');
    Send('i');
    Send('n');
    Send('g');
    Send(' ');
    Send('0' + rings % 10);
    Send('\n');
    PCON |= 0x02; /* power-down: only a reset ends it */
    for (;;)
        ;
}
