/* The profile: inner() is called twice by outer(), outer() ten times by
 * main(), and spin() runs a loop of a known length. */
volatile unsigned char sink;

void inner(void)
{
    sink++;
}

void outer(void)
{
    inner();
    inner();
}

void spin(void)
{
    unsigned char k;
    for (k = 0; k < 100; k++)
        sink = k;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 10; i++)
        outer();
    spin();
    while (1)
        ;
}
