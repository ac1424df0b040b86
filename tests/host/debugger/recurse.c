/* A C program for the stack's tests: a recursion of a known depth, then one
 * that never ends and runs the stack up through the top of RAM. The tests
 * find their lines by the "line:" marks. */
#include <8051.h>

unsigned char depth;

unsigned char down(unsigned char n) __reentrant
{
    if (n == 0)
        return 0;
    return down(n - 1) + 1;
}

unsigned char forever(unsigned char n) __reentrant
{
    return forever(n + 1) + 1;
}

void main(void)
{
    depth = down(5);
    P1 = depth; /* line: bounded */
    depth = forever(0);
    while (1) {
    }
}
