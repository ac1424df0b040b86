/* A small program for the debugger's tests: nested calls, globals in each
 * memory space and a port write. The tests find their lines by the
 * "line:" marks. */
#include <8051.h>

unsigned char counter;
int total = -5;
__xdata unsigned char history[4];
__code const unsigned char increments[4] = {1, 2, 3, 4};
__bit ready;

unsigned char twice(unsigned char value)
{
    return value + value; /* line: twice */
}

void bump(void)
{
    counter = twice(counter + 1); /* line: bump */
    P1 = counter;                 /* line: port */
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 3; i++) {
        bump();                   /* line: call */
        total += increments[i];   /* line: total */
        history[i] = counter;
    }
    ready = 1;                    /* line: ready */
    while (1) {
    }
}
