/*
 * The serial port at 9600 baud from an 11.0592 MHz crystal: timer 1 in
 * mode 2 reloading 0xFD, the port in mode 1 with the receiver on.
 */
#include <8051.h>

static void StartUart9600(void)
{
    TMOD = 0x20;
    TH1 = 0xFD;
    TL1 = 0xFD;
    SCON = 0x50;
    TR1 = 1;
}
