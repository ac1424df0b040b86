/*
 * Says "ready" at 9600 baud from an 11.0592 MHz crystal (timer 1 in mode
 * 2 reloading 0xFD, the port in mode 1) with the receiver off, then turns
 * it on and sends back every byte received, lower case letters in upper
 * case, so that what comes back shows it was read.
 */
#include <8051.h>

static void Send(unsigned char c)
{
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
}

void main(void)
{
    const char *text = "ready\n";
    TMOD = 0x20;
    TH1 = 0xFD;
    TL1 = 0xFD;
    SCON = 0x40;
    TR1 = 1;
    while (*text)
        Send(*text++);
    REN = 1;
    for (;;) {
        unsigned char c;
        while (!RI)
            ;
        RI = 0;
        c = SBUF;
        Send(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
}
