/*
 * Counts the falling edges on T0 (P3.4) in timer 0, a 16-bit counter, and
 * answers each byte it receives at 9600 baud (11.0592 MHz crystal) with the
 * count so far in five decimal digits and a newline.
 */
#include "uart_9600.h"

static void Send(unsigned char c)
{
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
}

/* TH0 read on both sides of TL0, so that a carry between the reads does not
 * tear the count. */
static unsigned int Count(void)
{
    unsigned char high;
    unsigned char low;
    do {
        high = TH0;
        low = TL0;
    } while (high != TH0);
    return (unsigned int)high << 8 | low;
}

void main(void)
{
    StartUart9600();
    TMOD |= 0x05; /* timer 0: mode 1, counting T0 */
    TR0 = 1;
    for (;;) {
        unsigned int count;
        unsigned char digits[5];
        signed char k;
        while (!RI)
            ;
        RI = 0;
        count = Count();
        for (k = 0; k < 5; ++k) {
            digits[k] = '0' + count % 10;
            count /= 10;
        }
        for (k = 4; k >= 0; --k)
            Send(digits[k]);
        Send('\n');
    }
}
