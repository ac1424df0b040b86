/*
 * printf through an interrupt-driven ring buffer at 9600 baud: putchar queues, the serial interrupt sends on TI and
 * stops when the ring is empty. Writes 0xA5 to P1 when the last byte has
 * gone, then idles.
 */
#include <8051.h>
#include <stdio.h>

#include "uart_9600.h"

#define DONE 0xA5
#define RING 8 /* a power of two, smaller than the text: putchar waits */

__data volatile unsigned char ring[RING];
__data volatile unsigned char head;
__data volatile unsigned char tail;
__data volatile unsigned char sending;

void Serial(void) __interrupt(4)
{
    if (TI) {
        TI = 0;
        if (head != tail) {
            SBUF = ring[tail];
            tail = (tail + 1) & (RING - 1);
        } else {
            sending = 0;
        }
    }
}

int putchar(int c)
{
    unsigned char next = (head + 1) & (RING - 1);
    while (next == tail)
        ;
    ring[head] = c;
    head = next;
    if (!sending) {
        sending = 1;
        TI = 1; /* the interrupt takes the first byte */
    }
    return c;
}

void main(void)
{
    StartUart9600();
    ES = 1;
    EA = 1;
    printf_fast("ring %u of %x\n", 7, 0xBEEF);
    while (sending)
        ;
    P1 = DONE;
    for (;;)
        ;
}
