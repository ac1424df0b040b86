/* Coverage: square() runs five times, never_called() never, and of the
 * branch in main only its test. */
volatile unsigned char total;

unsigned char square(unsigned char x)
{
    return x * x;
}

void never_called(void)
{
    total = 0;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++)
        total += square(i);
    if (total == 0)
        never_called();
    while (1)
        ;
}
