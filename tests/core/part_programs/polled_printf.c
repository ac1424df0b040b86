/*
 * printf through a polled putchar at 9600 baud. Writes 0xA5 to P1
 * when the text is out, then idles.
 */
#include <8051.h>
#include <stdio.h>

#include "uart_9600.h"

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
    StartUart9600();
    printf_tiny("ding %u dong\n", 2051);
    P1 = DONE;
    for (;;)
        ;
}
