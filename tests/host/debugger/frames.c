/* A C program for the call stack and locals tests: scale() is called from
 * first() and from second(), each with locals of other types. The tests
 * find their lines by the "line:" marks. */
#include <8051.h>

struct pair {
    unsigned char low;
    int high;
};

unsigned char calls;
__xdata int results[3];

int scale(unsigned char factor, int base)
{
    int product = base * factor; /* line: scale */
    calls++;
    return product;
}

int first(void)
{
    signed char offset = -3;
    return scale(2, 100) + offset; /* line: first */
}

int second(void)
{
    long wide = 70000;
    struct pair p;
    p.low = 7;
    p.high = -2;
    return scale(p.low, p.high) + (int)(wide >> 16); /* line: second */
}

void main(void)
{
    unsigned char buffer[3];
    buffer[0] = 1;
    buffer[1] = 2;
    buffer[2] = 3;
    results[0] = first();  /* line: main first */
    results[1] = second(); /* line: main second */
    P1 = buffer[2];        /* line: port */
    while (1) {
    }
}
